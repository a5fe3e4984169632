// The answer key's one-line text form.
#include <sstream>

#include "answer.h"

namespace {

// The items of the text for the key's output style; an unknown style gives
// none. `text` carries the target's formatting state.
void ComposeItems(std::ostringstream& text, const _Answer& key) {
    switch (key.OutputStyle) {
        case OS_DEBUG:
            text << "[Answer,Points,Correct]:";
            for (const auto& [response, points] : key.Points)
                text << '{' << response << ',' << points << ',' << key.IsCorrect(response) << '}';
            break;
        case OS_FULL:
            text << "[Answer,Points]:";
            for (const auto& [response, points] : key.Points) text << '{' << response << ',' << points << '}';
            break;
        case OS_CORRECTONLY: {
            text << '{';
            const char* separator = "";
            for (const auto& [response, points] : key.Points) {
                if (!key.IsCorrect(response)) continue;
                text << separator << response << ',' << points;
                separator = ":";
            }
            text << '}';
            break;
        }
        case OS_CORRECTNOPOINTS: {
            if (key.Ignore) {
                text << "Ignored";
                break;
            }
            const char* separator = "";
            for (const auto& entry : key.Points) {
                if (!key.IsCorrect(entry.first)) continue;
                text << separator << entry.first;
                separator = ",";
            }
            if (*separator == '\0') text << "{empty}";
            break;
        }
        default:
            break;
    }
}

}  // namespace

// The text is composed apart with the target's formatting state and no field
// width, then inserted as one string: a width set on the target pads the
// whole line once, never an item inside it.
std::ostream& WriteText(std::ostream& out, const _Answer& key) {
    if (key.OutputStyle != OS_DEBUG) {
        if (!key.Graded) return out << "ungraded";
        if (key.Points.empty() && !key.Ignore) return out << "{empty}";
    }
    std::ostringstream text;
    text.copyfmt(out);
    text.width(0);
    ComposeItems(text, key);
    return out << text.str();
}

std::ostream& operator<<(std::ostream& out, const _Answer& key) { return WriteText(out, key); }
