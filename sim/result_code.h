#pragma once
// The CODE text of a finished result when no scenario fixes it: one "Name: value" line per result
// field, joined by <br>, the way the real service formats them. Everything is chosen from a hash
// of the seed and the identifier, so the same identifier always gets the same text.
//
// Variation that a client must cope with: colour markup in three forms
// (<span style='color:red;'>, <span style="color:green;">, <font color="#00FF00">), separators
// ": ", "：" and " : ", <br> or <br/>, blanks written as %20 in some values, and a leading
// "Result:" on some texts.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::sim {

std::string generatedResultCode(const std::string& identifier, const std::vector<std::string>& fields,
                                std::uint64_t seed);

// Field names used when a service lists none.
const std::vector<std::string>& fallbackResultFields();

// A small deterministic hash (FNV-1a, then a final mix) for seeding choices.
std::uint64_t stableHash(const std::string& text, std::uint64_t seed);

}  // namespace tarvo::sim
