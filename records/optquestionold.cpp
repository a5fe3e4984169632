// Conversions between the stored forms of the question options.
#include <algorithm>

#include "optquestion.h"

namespace {

// Copies field F when both records have it; does nothing otherwise.
#define QX_COPY_FIELD_IF_BOTH_(F)                                                  \
    template <class From, class To>                                               \
    auto Copy##F(const From& from, To& to, int) -> decltype(void(to.F = from.F)) { \
        to.F = from.F;                                                            \
    }                                                                             \
    template <class From, class To>                                               \
    void Copy##F(const From&, To&, long) {}

QX_COPY_FIELD_IF_BOTH_(Type)
QX_COPY_FIELD_IF_BOTH_(MaxChanges)
QX_COPY_FIELD_IF_BOTH_(ResponseType)
QX_COPY_FIELD_IF_BOTH_(AllowedResponses)
QX_COPY_FIELD_IF_BOTH_(Label)
QX_COPY_FIELD_IF_BOTH_(Comment)
QX_COPY_FIELD_IF_BOTH_(IncludeIRHisto)
QX_COPY_FIELD_IF_BOTH_(UseConfidence)
QX_COPY_FIELD_IF_BOTH_(CsvLayout)

// Every conversion between neighbouring forms copies the stored fields that
// both forms have; the rest keep the target's values. NumChoices and
// DefaultTolerance are not among them.
template <class From, class To>
void CopySharedFields(const From& from, To& to) {
    CopyType(from, to, 0);
    CopyMaxChanges(from, to, 0);
    CopyResponseType(from, to, 0);
    CopyAllowedResponses(from, to, 0);
    CopyLabel(from, to, 0);
    CopyComment(from, to, 0);
    CopyIncludeIRHisto(from, to, 0);
    CopyUseConfidence(from, to, 0);
    CopyCsvLayout(from, to, 0);
}

// Version 0 keeps no responses, only their number; at most five letters.
constexpr int32_t kMaxVersion0Letters = 5;

}  // namespace

void Upgrade(const _OptQuestionV0& from, _OptQuestionV1& to) {
    CopySharedFields(from, to);
    to.Type = QT_MULTIPLE_CHOICE;
    to.AllowedResponses.clear();
    int32_t letters = std::min(from.NumChoices, kMaxVersion0Letters);
    for (int32_t i = 0; i < letters; ++i) {
        char letter = static_cast<char>('A' + i);
        to.AllowedResponses.insert(_AllowedResponse(letter, letter, i));
    }
}

void Upgrade(const _OptQuestionV1& from, _OptQuestionV2& to) { CopySharedFields(from, to); }

void Upgrade(const _OptQuestionV2& from, _OptQuestionV3& to) {
    CopySharedFields(from, to);
    to.UseConfidence = false;
}

void Upgrade(const _OptQuestionV3& from, _OptQuestion& to) {
    CopySharedFields(from, to);
    to.DefaultTolerance = 0.02;
    to.NumChoices = 5;
}

void Downgrade(const _OptQuestion& from, _OptQuestionV3& to) { CopySharedFields(from, to); }
void Downgrade(const _OptQuestionV3& from, _OptQuestionV2& to) { CopySharedFields(from, to); }
void Downgrade(const _OptQuestionV2& from, _OptQuestionV1& to) { CopySharedFields(from, to); }
void Downgrade(const _OptQuestionV1& from, _OptQuestionV0& to) { CopySharedFields(from, to); }
