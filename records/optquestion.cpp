#include "optquestion.h"

#include <limits>
#include <sstream>
#include <string_view>
#include <utility>

#include "strutil.h"

namespace {

// The fixed responses of the true/false and yes/no/abstain questions.
struct FixedResponses {
    const char* keys;            // one key letter per position
    const char* longNames[3];
    int count;
};
constexpr FixedResponses kTrueFalse = {"TF", {"True", "False", nullptr}, 2};
constexpr FixedResponses kYesNoAbstain = {"YNA", {"Yes", "No", "Abstain"}, 3};

const FixedResponses* FixedResponsesOf(int32_t type) {
    if (type == QT_TRUE_FALSE) return &kTrueFalse;
    if (type == QT_YES_NO_ABSTAIN) return &kYesNoAbstain;
    return nullptr;
}

// Multiple-choice keys of position p (0-based): a letter from 'A', or the
// digits 1 to 9 and then 0 for the tenth.
constexpr int kChoiceGroups = 10;
char ChoiceLetter(int p) { return static_cast<char>('A' + p); }
char ChoiceDigit(int p) { return static_cast<char>('0' + (p + 1) % 10); }

// The position (below count) that a one-character text names: by its digit,
// by a positional letter in either case ("a"/"A" the first), or by the key
// letter of the position in either case. -1 when it names none.
int PositionOf(const std::string& text, int count, bool byDigit, bool byLetter,
               const char* keys) {
    if (text.size() != 1) return -1;
    const char c = text[0];
    const char upper = strutil::ToUpper(c);
    for (int p = 0; p < count; ++p) {
        if (byDigit && c == ChoiceDigit(p)) return p;
        if (byLetter && upper == ChoiceLetter(p)) return p;
        if (keys != nullptr && upper == keys[p]) return p;
    }
    return -1;
}

// The text of multiple-choice response p under a response type: a letter, a
// number (the tenth is "0"), or nothing for an unknown response type.
std::string ChoiceKey(int64_t p, int32_t responseType) {
    if (responseType == RT_LETTERS)
        return std::string(1, static_cast<char>(static_cast<unsigned char>('A' + p)));
    if (responseType == RT_NUMBERS) return p == 9 ? "0" : std::to_string(p + 1);
    return std::string();
}

}  // namespace

_OptQuestion::_OptQuestion() { BuildDefaultResponses(NumChoices); }

// --- queries -------------------------------------------------------------------

bool _OptQuestion::IsFillInTheBlank() const {
    return Type == QT_FILL_IN_THE_BLANK || Type == QT_FILL_IN_THE_BLANK_NUMERIC;
}

std::string _OptQuestion::NormalizeResponse(const std::string& text) const {
    if (Type == QT_MULTIPLE_CHOICE) {
        if (ResponseType != RT_LETTERS && ResponseType != RT_NUMBERS) return std::string();
        int p = PositionOf(text, kChoiceGroups, true, true, nullptr);
        if (p < 0) return std::string();
        return std::string(1, ResponseType == RT_LETTERS ? ChoiceLetter(p) : ChoiceDigit(p));
    }
    if (const FixedResponses* fixed = FixedResponsesOf(Type)) {
        int p = PositionOf(text, fixed->count, true, false, fixed->keys);
        return p < 0 ? std::string() : std::string(1, fixed->keys[p]);
    }
    if (IsFillInTheBlank()) return ToUpperCopy(text);
    return std::string();
}

std::string _OptQuestion::TranslateResponse(const std::string& text) const {
    if (Type == QT_MULTIPLE_CHOICE) {
        if (ResponseType == RT_LETTERS) {
            int p = PositionOf(text, kChoiceGroups, true, false, nullptr);
            if (p >= 0) return std::string(1, ChoiceLetter(p));
        } else if (ResponseType == RT_NUMBERS) {
            int p = PositionOf(text, kChoiceGroups, false, true, nullptr);
            if (p >= 0) return std::string(1, ChoiceDigit(p));
        }
        return text;
    }
    if (const FixedResponses* fixed = FixedResponsesOf(Type)) {
        // By position: the first letter or digit gives the first response.
        int p = PositionOf(text, fixed->count, true, true, nullptr);
        return p < 0 ? text : std::string(1, fixed->keys[p]);
    }
    if (Type == QT_FILL_IN_THE_BLANK_NUMERIC) {
        std::string copy = text;
        RemoveChar(copy, ' ');
        return copy;
    }
    return text;
}

bool _OptQuestion::IsAllowedResponse(const std::string& text) const {
    if (text.empty()) return false;
    // A text that does not normalise gives the empty key, which is never
    // allowed, even when the set holds a response with an empty key.
    std::string key = NormalizeResponse(text);
    if (key.empty()) return false;
    return AllowedResponses.ContainsResponse(key);
}

bool _OptQuestion::IsValidResponse(const std::string& text) const {
    if (text.empty()) return false;
    if (Type == QT_FILL_IN_THE_BLANK) return true;
    if (Type == QT_FILL_IN_THE_BLANK_NUMERIC) {
        double value = 0;
        return ParseNumber(value, text, std::dec);
    }
    return IsAllowedResponse(text);
}

bool _OptQuestion::IsValidCorrectAnswer(const std::string& text) const {
    if (text.empty()) return false;
    if (IsValidResponse(text)) return true;
    const char c = strutil::ToUpper(text[0]);
    return c == 'R' || c == 'Z' || c == 'X';
}

int _OptQuestion::GetChoiceDescriptions(std::vector<std::string>* list) const {
    if (list == nullptr) return 0;
    list->clear();
    if (Type == QT_MULTIPLE_CHOICE) {
        for (int n = 1; n <= kChoiceGroups; ++n) {
            std::string entry = std::to_string(n) + ": (";
            for (int j = 0; j < n; ++j) {
                if (j > 0) entry += ",";
                entry += ChoiceKey(j, ResponseType);
            }
            list->push_back(entry + ")");
        }
    } else if (Type == QT_TRUE_FALSE) {
        list->push_back("2:  A = True   B = False");
    } else if (Type == QT_YES_NO_ABSTAIN) {
        list->push_back("3:  A = Yes    B = No   C = Abstain");
    }
    return static_cast<int>(list->size());
}

int _OptQuestion::GetNumChoicesIndex() const {
    if (Type != QT_MULTIPLE_CHOICE || AllowedResponses.empty()) return 0;
    return static_cast<int>(AllowedResponses.size() - 1);
}

std::string _OptQuestion::GetNumChoicesDisplayText() const {
    std::vector<std::string> descriptions;
    GetChoiceDescriptions(&descriptions);
    std::size_t index = static_cast<std::size_t>(GetNumChoicesIndex());
    return index < descriptions.size() ? descriptions[index] : std::string();
}

std::string _OptQuestion::AllowedResponsesText() const {
    std::string text;
    for (const _AllowedResponse& r : AllowedResponses)
        text += std::to_string(r.Order) + " " + r.Response + "\n";
    return text;
}

// --- changes ---------------------------------------------------------------------

bool _OptQuestion::AddAllowedResponse(const std::string& text) {
    int32_t order = 0;
    if (!AllowedResponses.empty()) {
        int32_t last = AllowedResponses.rbegin()->Order;
        if (last == std::numeric_limits<int32_t>::max()) return false;
        order = last + 1;
    }
    std::string key = NormalizeResponse(text);
    // The new Order is above every other: the response goes at the end.
    AllowedResponses.emplace_hint(AllowedResponses.end(), key, key, order);
    return true;
}

bool _OptQuestion::RemoveAllowedResponse(std::string text) {
    for (auto it = AllowedResponses.begin(); it != AllowedResponses.end(); ++it) {
        if (it->Matches(text)) {
            AllowedResponses.erase(it);
            return true;
        }
    }
    return false;
}

void _OptQuestion::BuildDefaultResponses(int64_t count) {
    if (count > std::numeric_limits<int32_t>::max()) return;
    // Every question rebuilds its default responses at least once: the refill
    // reuses the set's nodes, so the same responses again need no allocation.
    AllowedResponses.Refill([&](auto& add) {
        if (Type == QT_MULTIPLE_CHOICE) {
            for (int64_t i = 0; i < count; ++i) {
                const std::string key = ChoiceKey(i, ResponseType);
                add(key, key, static_cast<int32_t>(i));
            }
        } else if (const FixedResponses* fixed = FixedResponsesOf(Type)) {
            for (int p = 0; p < fixed->count; ++p)
                add(std::string_view(&fixed->keys[p], 1), fixed->longNames[p], p);
        }
    });
}

void _OptQuestion::SetType(int32_t type) {
    if (type == Type && !AllowedResponses.empty()) return;
    Type = type;
    // The rebuild empties the set itself, reusing its nodes.
    if (type == QT_MULTIPLE_CHOICE)
        BuildDefaultResponses(NumChoices);
    else if (type == QT_TRUE_FALSE || type == QT_YES_NO_ABSTAIN || type == QT_FILL_IN_THE_BLANK)
        BuildDefaultResponses(0);
    else
        AllowedResponses.clear();
}

void _OptQuestion::SetTypeByIndex(int index) { SetType(index); }

void _OptQuestion::ChangeResponseType(int32_t value) {
    int64_t count = static_cast<int64_t>(AllowedResponses.size());
    ResponseType = value;
    BuildDefaultResponses(count);
}

bool _OptQuestion::SetResponseType(int32_t value) {
    ChangeResponseType(value);
    return true;
}

bool _OptQuestion::SetResponseTypeChecked(int32_t value) {
    if (ResponseTypeIndex(value) < 0) return false;
    ChangeResponseType(value);
    return true;
}

void _OptQuestion::SetResponseTypeLetters() { ChangeResponseType(RT_LETTERS); }
void _OptQuestion::SetResponseTypeNumbers() { ChangeResponseType(RT_NUMBERS); }

void _OptQuestion::SetNumChoicesByIndex(int index) {
    BuildDefaultResponses(static_cast<int64_t>(index) + 1);
}

// --- free functions ------------------------------------------------------------------

bool ParseNumber(double& value, const std::string& text,
                 std::ios_base& (*base)(std::ios_base&)) {
    // One C-locale stream per thread, brought back to a fresh stream's state
    // for every call: building and imbuing a stream costs far more than the
    // number it reads.
    thread_local std::istringstream in = [] {
        std::istringstream fresh;
        fresh.imbue(std::locale::classic());
        return fresh;
    }();
    in.str(text);
    in.clear();
    // The format state of a new stream (a manipulator of an earlier call
    // must not carry over).
    in.flags(std::ios_base::skipws | std::ios_base::dec);
    in.precision(6);
    in.width(0);
    in >> base >> value;
    return !in.fail() && !in.bad();
}

namespace {
constexpr int32_t kConfidenceSteps = 3;  // LOW, MEDIUM, HIGH; NA takes no step

bool IsConfidenceStep(int32_t c) { return c >= LOW && c < kConfidenceSteps; }
}  // namespace

// The word is the level's display text, the letter its first character.
std::string ConfidenceWord(int32_t confidence) {
    return IsConfidenceStep(confidence) ? ConfidenceDisplayText(confidence) : std::string();
}

std::string ConfidenceLetter(int32_t confidence) { return ConfidenceWord(confidence).substr(0, 1); }

void NextConfidence(int32_t& confidence) {
    if (IsConfidenceStep(confidence)) confidence = (confidence + 1) % kConfidenceSteps;
}

void PreviousConfidence(int32_t& confidence) {
    if (IsConfidenceStep(confidence))
        confidence = (confidence + kConfidenceSteps - 1) % kConfidenceSteps;
}
