#pragma once
// Reads a few members of the first entry of the service's answer lists, such as STATUS and CODE
// of {"SUCCESS":[{"STATUS":"2","CODE":"..."}]}, in one pass over the text and without building
// a document. Every answer a batch receives is read this way, twice per record.
//
// The result is by definition what JsonDocument gives: load(answer) without decoding \u, then
// text("//LIST[1].MEMBER") for each wanted member. The direct read covers the plain shape such
// answers have (escapes, nesting and other members included); where it is not sure to agree,
// such as numbers with exponents or escaped member names, the answer goes through JsonDocument.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct EntryMember {
    std::string_view list;    // a top-level member holding an array, e.g. "SUCCESS"
    std::string_view member;  // a member of the array's first object, e.g. "STATUS"
};

// One text per wanted member, in the order asked; "" where the answer has none.
std::vector<std::string> readEntryMembers(std::string_view answer, std::span<const EntryMember> wanted);

// The direct read alone: nullopt where the answer is outside what it reads with certainty.
std::optional<std::vector<std::string>> readEntryMembersDirectly(std::string_view answer,
                                                                 std::span<const EntryMember> wanted);

}  // namespace tarvo
