/*
 * Reduces outside text to distinct upper-case identifiers, using the tokeniser and shape test of
 * the paste import.
 */
#include "exchange/identifier_intake.h"

#include <unordered_set>

#include "exchange/fast_import.h"

namespace tarvo {

IdentifierIntake takeIdentifiers(std::string_view text) {
    IdentifierIntake intake;
    std::unordered_set<std::string> seen;
    for (std::string& token : tokenise(text)) {
        if (!isSerialShaped(token)) {
            ++intake.leftOut;
            continue;
        }
        for (char& c : token) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        // Upper-casing comes first, so two spellings of one identifier meet here. Repeats leave
        // before the check-digit test, so a wrong number counts once.
        if (!seen.insert(token).second) {
            ++intake.repeats;
            continue;
        }
        if (token.size() == 15 && !passesImeiCheck(token)) ++intake.badCheckDigits;  // 15 long: all digits
        intake.identifiers.push_back(std::move(token));
    }
    return intake;
}

}  // namespace tarvo
