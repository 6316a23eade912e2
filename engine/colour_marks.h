#pragma once
// Finds, for many names at once, the first place where a name is directly followed by a
// colour markup prefix such as ":<span style="color:" in a result text, ignoring ASCII case.
// Names never hold ":", and every prefix starts with ":", so a name can only match within the
// stretch between the previous ":" and an occurrence of the prefix; those stretches do not
// overlap, which keeps the search linear in the text for any number of names.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvo {

class ColourMarks {
public:
    // `text` must stay alive while the object is used.
    ColourMarks(std::string_view text, std::string_view prefix, const std::vector<std::string>& names);

    // Position just after the first "<name><prefix>", or npos when there is none.
    std::size_t valueStart(std::string_view name) const;

private:
    std::size_t prefixLength_;
    std::size_t firstPrefix_ = std::string::npos;            // for the empty name
    std::unordered_map<std::string, std::size_t> first_;     // lower-case name -> value start
};

}  // namespace tarvo
