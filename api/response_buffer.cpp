/*
 * Stores incoming bytes in one contiguous block and hands them out again through a read position.
 * Appending moves the used length and reading moves only the read position, which stays at or
 * below the used length, itself never above the capacity. Clearing rewinds both for the next use
 * of the same block.
 */
#include "api/response_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace tarvo {

namespace {

std::unique_ptr<char[]> zeroedBlock(std::size_t size)
{
    // The trailing parentheses zero the block, and nothrow turns a lack of memory into a null
    // pointer.
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]());
}

}  // namespace

ResponseBuffer::ResponseBuffer() : data_(zeroedBlock(kInitialCapacity))
{
    if (data_)
        capacity_ = kInitialCapacity;
}

bool ResponseBuffer::append(const char* bytes, std::size_t n)
{
    if (n == 0)
        return true;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // Testing n alone first keeps the cast and the sum below from overflowing.
    if (n > static_cast<std::size_t>(kMax))
        return false;
    const std::int64_t needed = static_cast<std::int64_t>(used_) + static_cast<std::int64_t>(n);
    if (needed > kMax)
        return false;
    // A null block, left by a failed first allocation, is tried again here.
    if (!data_ || needed > capacity_) {
        std::int64_t grown = std::min(needed * 2, kMax);
        // With a limit of 10000, a need of 6000 gets 10000 instead of 12000, while a need of 11000
        // still gets 11000.
        if (growthLimit_ > 0)
            grown = std::max(needed, std::min(grown, growthLimit_));
        // The old block stays in place until the new one exists, so a failure loses nothing.
        auto block = zeroedBlock(static_cast<std::size_t>(grown));
        if (!block)
            return false;
        if (used_ > 0)
            std::memcpy(block.get(), data_.get(), static_cast<std::size_t>(used_));
        data_ = std::move(block);
        capacity_ = static_cast<std::int32_t>(grown);
    }
    std::memcpy(data_.get() + used_, bytes, n);
    used_ = static_cast<std::int32_t>(needed);
    return true;
}

void ResponseBuffer::clear()
{
    // Everything past the used length is still zero from the allocation.
    if (data_ && used_ > 0)
        std::memset(data_.get(), 0, static_cast<std::size_t>(used_));
    used_ = 0;
    readPosition_ = 0;
}

std::size_t ResponseBuffer::read(char* target, std::size_t maxBytes)
{
    if (!data_ || readPosition_ >= used_)
        return 0;
    const std::size_t count = std::min<std::size_t>(maxBytes, static_cast<std::size_t>(used_ - readPosition_));
    std::memcpy(target, data_.get() + readPosition_, count);
    readPosition_ += static_cast<std::int32_t>(count);
    return count;
}

}  // namespace tarvo
