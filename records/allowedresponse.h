// One response that a question accepts: its key, a longer name for it, and
// its position among the question's responses.
#pragma once

#include <cstdint>
#include <string>

#include "accessors.h"
#include "binio.h"
#include "fieldeq.h"
#include "xmlvalue.h"

class _AllowedResponse {
public:
    std::string Response;
    std::string LongName;
    int32_t Order = 0;

    _AllowedResponse() = default;
    _AllowedResponse(std::string response, std::string longName, int32_t order)
        : Response(std::move(response)), LongName(std::move(longName)), Order(order) {}
    // One-character texts, as the oldest options form builds its letters.
    _AllowedResponse(char response, char longName, int32_t order)
        : Response(1, response), LongName(1, longName), Order(order) {}

    // Orderings by Order alone: a set ordered by LessByOrder holds at most one
    // response per Order, whatever the texts.
    struct LessByOrder {
        bool operator()(const _AllowedResponse& a, const _AllowedResponse& b) const {
            return a.Order < b.Order;
        }
    };
    struct GreaterByOrder {
        bool operator()(const _AllowedResponse& a, const _AllowedResponse& b) const {
            return a.Order > b.Order;
        }
    };

    // The search predicate of the options record: the text equals Response.
    bool Matches(const std::string& text) const { return text == Response; }

    QX_FIELD(Response)
    QX_FIELD(LongName)
    QX_FIELD(Order)

    static constexpr uint8_t kBinaryVersion = 0;
    template <class Self, class Ar>
    static void BinaryFields(Self& self, Ar& ar) {
        ar(self.Response)(self.LongName)(self.Order);
    }
    QX_BINARY_FORM()

    QX_EQUAL_BY_FIELDS(_AllowedResponse, Response, LongName, Order)

    // Response and Order from the attributes of the record's start tag. An
    // absent Response gives the empty key; an Order that is absent or does
    // not begin with a number keeps the record's Order.
    void ReadAttributes(const XmlAttributeSet& attributes);
};

// <AllowedResponse Response="..." Order="..."><LongName>...</LongName></AllowedResponse>
XmlOutputStream& WriteXml(XmlOutputStream& out, const _AllowedResponse& response);
// Fields the element does not mention keep their values.
XmlInputStream& ReadXml(XmlInputStream& in, _AllowedResponse& response);

// The allowed responses of a question, rec::AllowedResponseSet, are declared
// in allowedresponseset.h.
