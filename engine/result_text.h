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
// unescape() through every step in turn; unescape() itself takes a shorter way for the common
// texts, which must come to the same.
std::string unescapeStepByStep(std::string_view text);
std::string normaliseSeparators(std::string_view text);
std::string toFieldObject(std::string_view text);
// True when toFieldObject(text) is certain to be a JSON object without the members `name` and
// `name`颜色, told without rendering the markup; false when only the rendering could tell.
// Only for names that start with a character outside ASCII.
bool fieldObjectSurelyLacks(std::string_view text, std::string_view name);
std::string htmlToText(std::string_view html);
std::string stripTags(std::string_view text);
Colour colourFromText(std::string_view text);
// Text between the markers ("#引号" in a marker stands for a double quote); start counts from 1
// (0 means 1); "" when either marker is missing.
std::string textBetween(std::string_view text, std::string_view left, std::string_view right,
                        int start = 1, bool ignoreCase = false);
std::vector<std::string> splitNonEmpty(std::string_view text, std::string_view separator = ",");

}  // namespace tarvo::ResultText
