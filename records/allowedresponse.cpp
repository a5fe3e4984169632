/*
 * Reads and writes an _AllowedResponse as XML. Response and Order are attributes of the
 * AllowedResponse start tag, and LongName is a child element. One static RecordForm describes this
 * layout, and both WriteXml and ReadXml go through it.
 */
#include "allowedresponse.h"

void _AllowedResponse::ReadAttributes(const XmlAttributeSet& attributes) {
    Response = XmlNarrow(XmlGetAttribute(attributes, "Response"));
    // The attribute reader fills an int, so a local copy carries the value to and from the int32_t
    // field.
    int order = Order;
    XmlGetIntAttribute(attributes, "", "Order", order);
    Order = order;
}

namespace {

const xml::RecordForm<_AllowedResponse>& Form() {
    // Built once on first use and then shared by every read and write.
    static const xml::RecordForm<_AllowedResponse> form =
        xml::RecordForm<_AllowedResponse>("AllowedResponse")
            .OwnTag(
                [](XmlInputStream&, _AllowedResponse& r, const XmlAttributeSet& attributes) {
                    r.ReadAttributes(attributes);
                    return true;
                },
                [](XmlAttributeSet& attributes, const _AllowedResponse& r) {
                    XmlAddAttribute(attributes, "", "Response", r.Response);
                    XmlAddAttribute(attributes, "", "Order", r.Order);
                })
            .Field("LongName", &_AllowedResponse::LongName);
    return form;
}

}  // namespace

XmlOutputStream& WriteXml(XmlOutputStream& out, const _AllowedResponse& response) {
    return Form().Write(out, response);
}

XmlInputStream& ReadXml(XmlInputStream& in, _AllowedResponse& response) {
    return Form().Read(in, response);
}
