#pragma once
// The identifiers of a text that comes from outside (a file, standard input), by the rule of the
// window's import with "筛选串号" on: the text is cut into runs of ASCII letters and digits
// (a byte-order mark, CR LF, commas, tabs, quotes and any other byte only separate them), and a
// run is kept only when it is serial-shaped (isSerialShaped). A spreadsheet's header and its
// other columns (model names, notes, numbers) are therefore left out, never submitted and paid for.
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct IdentifierIntake {
    std::vector<std::string> identifiers;  // in text order, upper case, each once
    int leftOut = 0;                       // tokens that are not serial-shaped
    int repeats = 0;                       // serial-shaped tokens that came earlier in the text
    int badCheckDigits = 0;                // 15-digit identifiers whose check digit is wrong (kept)
};

IdentifierIntake takeIdentifiers(std::string_view text);

}  // namespace tarvo
