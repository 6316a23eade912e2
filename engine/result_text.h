#pragma once
// Turns the service's result texts into what the results table shows: decoded escapes,
// uniform "name:value" lines, a JSON object of fields (with "<name>颜色" colour members),
// plain text without markup, and colour numbers. Stateless; safe on many threads at once.
#include <string>
#include <string_view>
#include <vector>

#include "core/result_table.h"

namespace tarvo::ResultText {

std::string unescape(std::string_view text);
std::string normaliseSeparators(std::string_view text);
std::string toFieldObject(std::string_view text);
std::string htmlToText(std::string_view html);
std::string stripTags(std::string_view text);
Colour colourFromText(std::string_view text);
// Text between the markers ("#引号" in a marker stands for a double quote); start counts from 1
// (0 means 1); "" when either marker is missing.
std::string textBetween(std::string_view text, std::string_view left, std::string_view right,
                        int start = 1, bool ignoreCase = false);
std::vector<std::string> splitNonEmpty(std::string_view text, std::string_view separator = ",");

}  // namespace tarvo::ResultText
