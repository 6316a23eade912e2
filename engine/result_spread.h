#pragma once
// What a finished record's result writes into its columns: the service's CODE text decoded,
// split into the service's fields (or shown whole in the single column "结果" of a service
// without field names) with the colours its markup gives. Pure: no table, no lock.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result_table.h"

namespace tarvo {

// One column's final state: its text, and the colour to set (none: the colour stays as it is).
struct ResultCell {
    int column = 0;
    std::string text;
    std::optional<Colour> colour;
};

struct ResultSpread {
    std::vector<ResultCell> cells;  // in the order the fields are listed
    bool paced = false;             // listed fields of a readable result: written one by one
};

// The column a service without field names shows its whole result in.
inline constexpr std::string_view kWholeResultField = "结果";

// Shortcuts::Allowed lets a result that certainly holds no "结果" member skip building the field
// object (which renders the markup) when only the whole text is shown; the outcome is the same.
enum class Shortcuts { Allowed, None };

// Takes the CODE text over: each step's input is released once the next step has it, so a
// large result is held about twice at a time, not once per step.
ResultSpread spreadResult(std::string answerCode, const std::vector<std::string>& fieldNames,
                          Shortcuts shortcuts = Shortcuts::Allowed);

}  // namespace tarvo
