/*
 * Decides from a file's size, its first four bytes and its tail whether it is a whole zip
 * container, without unpacking anything. The cheap size test comes first and guarantees that both
 * later reads have enough bytes to fetch. The first failed test writes its reason and ends the
 * check.
 */
#include "exchange/zip_check.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

namespace tarvo {

namespace {

constexpr char kLocalHeader[] = {'P', 'K', 3, 4};
constexpr char kEndRecord[] = {'P', 'K', 5, 6};
constexpr std::uintmax_t kEndRecordSize = 22;
constexpr std::uintmax_t kMaxComment = 0xFFFF;

}  // namespace

// why must point to a string: it is written without a test on each failure and left untouched on
// success.
bool isCompleteZipFile(const std::filesystem::path& file, std::string* why) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        *why = "the written file cannot be read back (" + error.message() + ")";
        return false;
    }
    // A signature of 4 bytes and an end record of 22 make 26 the least size that can pass.
    if (size < 4 + kEndRecordSize) {
        *why = size == 0 ? "the written file is empty" : "the written file is incomplete";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    char head[4] = {};
    in.read(head, sizeof head);
    // The end record sits in the last 22 bytes plus a comment of up to 64 kB.
    const std::uintmax_t tailSize = std::min(size, kEndRecordSize + kMaxComment);
    std::vector<char> tail(static_cast<std::size_t>(tailSize));
    in.seekg(static_cast<std::streamoff>(size - tailSize));
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    // One test covers the open and both reads, because a stream that has failed stays failed
    // through the later calls.
    if (!in) {
        *why = "the written file cannot be read back";
        return false;
    }
    if (!std::equal(std::begin(kLocalHeader), std::end(kLocalHeader), head)) {
        *why = "the written file is no workbook";
        return false;
    }
    // Searching backwards finds the last signature in the file. The distance from rbegin is then
    // the number of bytes after that signature: a record without a comment has 18, and 18 + 4 = 22
    // just passes, while a record cut short gives less.
    const auto found = std::search(tail.rbegin(), tail.rend(), std::rbegin(kEndRecord), std::rend(kEndRecord));
    // The record (signature first) must fit between the signature and the end of the file.
    if (found == tail.rend() || static_cast<std::uintmax_t>(found - tail.rbegin()) + sizeof kEndRecord < kEndRecordSize) {
        *why = "the written file is incomplete";
        return false;
    }
    return true;
}

}  // namespace tarvo
