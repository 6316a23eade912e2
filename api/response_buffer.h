#pragma once
// A growable byte block used by HttpSession for the response body, the response headers and
// the upload data. It starts with 4096 zero bytes; when an append does not fit, the block is
// replaced by one of (used + n) * 2 zero-filled bytes. A chunk that cannot be stored (no
// memory, or more than the 32-bit size allows) is dropped and the buffer stays as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tarvo {

class ResponseBuffer {
public:
    static constexpr std::int32_t kInitialCapacity = 4096;

    ResponseBuffer();

    bool valid() const { return data_ != nullptr; }
    // Appends the bytes; false when the chunk was dropped.
    bool append(const char* bytes, std::size_t n);
    bool append(std::string_view bytes) { return append(bytes.data(), bytes.size()); }
    // Growth never makes the block larger than this (nor than the data needs); default: no limit.
    void setGrowthLimit(std::int64_t bytes) { growthLimit_ = bytes; }
    // Zeroes the contents and resets used length and read position; the block is kept.
    void clear();
    // Copies at most maxBytes from the read position on, never past the used length,
    // advances the read position and returns the count (0 when everything was read).
    std::size_t read(char* target, std::size_t maxBytes);

    std::string_view view() const { return {data_.get(), static_cast<std::size_t>(used_)}; }
    std::int32_t capacity() const { return capacity_; }
    std::int32_t used() const { return used_; }
    std::int32_t readPosition() const { return readPosition_; }

private:
    std::unique_ptr<char[]> data_;
    std::int32_t capacity_ = 0;
    std::int32_t used_ = 0;
    std::int32_t readPosition_ = 0;
    std::int64_t growthLimit_ = 0;  // 0: none
};

}  // namespace tarvo
