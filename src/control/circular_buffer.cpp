/*
 * A fixed byte ring that counts its carriage returns, so readers can ask for whole lines without
 * scanning. The public methods take the mutex once and then work through private helpers that
 * expect it to be held; calling a public method from inside another would lock a non-recursive
 * mutex twice. Bytes enter through PutLocked, which applies the line rules before Store writes,
 * and leave through Take. Those two keep lines_ in step with the stored CRs, and readers rely on
 * that count being exact.
 */
#include "control/circular_buffer.h"

#include <cstring>

namespace
{
constexpr uint8_t CR = 13;
}

void CIRCULAR_BUFFER_SYNC::ClearLocked()
{
    read_ = 0;
    write_ = 0;
    lines_ = 0;
    broken_ = false;
}

void CIRCULAR_BUFFER_SYNC::Clear()
{
    std::lock_guard<std::mutex> hold(lock_);
    ClearLocked();
}

size_t CIRCULAR_BUFFER_SYNC::Count() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return CountLocked();
}

int CIRCULAR_BUFFER_SYNC::Lines() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
}

void CIRCULAR_BUFFER_SYNC::Store(uint8_t byte)
{
    bytes_[write_] = byte;
    write_ = static_cast<uint16_t>((write_ + 1) % Size);
    if (byte == CR)
        ++lines_;
}

uint8_t CIRCULAR_BUFFER_SYNC::Take()
{
    uint8_t byte = bytes_[read_];
    read_ = static_cast<uint16_t>((read_ + 1) % Size);
    if (byte == CR)
        --lines_;
    return byte;
}

void CIRCULAR_BUFFER_SYNC::DropUnfinishedLocked()
{
    // Walks write_ backwards over bytes that are not CR, so lines_ needs no correction. Adding
    // Size first keeps the index positive: from write_ 0 the last byte is at (0 + 4096 - 1) % 4096
    // = 4095.
    while (write_ != read_) {
        uint16_t last = static_cast<uint16_t>((write_ + Size - 1) % Size);
        if (bytes_[last] == CR)
            break;
        write_ = last;
    }
    broken_ = false;
}

void CIRCULAR_BUFFER_SYNC::DropUnfinished()
{
    std::lock_guard<std::mutex> hold(lock_);
    DropUnfinishedLocked();
}

bool CIRCULAR_BUFFER_SYNC::PutLocked(uint8_t byte)
{
    if (byte < 32 && byte != CR)
        return false;
    const bool lineStart = controllerRules_ && (byte == '*' || byte == '$' || byte == '%');
    // While a line is broken its remaining bytes are refused even if room has appeared, or its
    // tail would join the stored head with a gap between them.
    if (broken_ && !lineStart) {
        if (byte == CR)
            DropUnfinishedLocked();
        return false;
    }
    if (lineStart) {
        if (byte == '%') {
            ClearLocked();
            Store('%');
            Store(CR);
            return true;
        }
        DropUnfinishedLocked();
    }
    // A 4096th byte would bring write_ back onto read_, and a full ring would then count as empty.
    if (CountLocked() >= Capacity) {
        if (byte == CR)
            DropUnfinishedLocked(); // the refused CR ends the cut line here
        else
            broken_ = true;
        return false;
    }
    Store(byte);
    return true;
}

bool CIRCULAR_BUFFER_SYNC::Put(uint8_t byte)
{
    std::lock_guard<std::mutex> hold(lock_);
    return PutLocked(byte);
}

bool CIRCULAR_BUFFER_SYNC::PutBlock(const void *bytes, size_t count)
{
    const auto *p = static_cast<const uint8_t *>(bytes);
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < count; ++i) {
        if (!PutLocked(p[i]))
            return false;
    }
    return true;
}

size_t CIRCULAR_BUFFER_SYNC::PutAll(const void *bytes, size_t count)
{
    const auto *p = static_cast<const uint8_t *>(bytes);
    std::lock_guard<std::mutex> hold(lock_);
    size_t stored = 0;
    for (size_t i = 0; i < count; ++i)
        stored += PutLocked(p[i]) ? 1 : 0;
    return stored;
}

bool CIRCULAR_BUFFER_SYNC::GetByte(uint8_t &byte)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (CountLocked() == 0)
        return false;
    byte = Take();
    return true;
}

bool CIRCULAR_BUFFER_SYNC::GetBlock(void *buffer, size_t count)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (CountLocked() < count)
        return false;
    auto *p = static_cast<uint8_t *>(buffer);
    for (size_t i = 0; i < count; ++i)
        p[i] = Take();
    return true;
}

size_t CIRCULAR_BUFFER_SYNC::TakeBlock(void *buffer, size_t max)
{
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = CountLocked();
    if (n > max)
        n = max;
    auto *p = static_cast<uint8_t *>(buffer);
    for (size_t i = 0; i < n; ++i)
        p[i] = Take();
    return n;
}

size_t CIRCULAR_BUFFER_SYNC::GetLine(char *buffer, size_t size)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (buffer == nullptr || size == 0)
        return 0; // no room even for the terminating NUL: nothing is taken
    buffer[0] = 0;
    while (lines_ > 0) {
        size_t length = 0;
        // The scan has no bound of its own: lines_ > 0 guarantees a CR ahead of write_.
        for (uint16_t i = read_; bytes_[i] != CR; i = static_cast<uint16_t>((i + 1) % Size))
            ++length;
        // With size 10, up to 9 characters fit beside the NUL. An empty line also returns 0, yet
        // its CR is consumed.
        if (length < size) {
            for (size_t i = 0; i < length; ++i)
                buffer[i] = static_cast<char>(Take());
            Take(); // the CR
            buffer[length] = 0;
            return length;
        }
        // Too long for the reader: this line alone is lost.
        for (size_t i = 0; i <= length; ++i)
            Take();
    }
    return 0;
}

size_t CIRCULAR_BUFFER_SYNC::TakeLines(void *buffer, size_t max)
{
    std::lock_guard<std::mutex> hold(lock_);
    const size_t count = CountLocked();
    auto *p = static_cast<uint8_t *>(buffer);
    if (lines_ == 0) {
        // Unfinished text longer than one transfer could not leave whole, so the ring is emptied.
        if (count > max) {
            ClearLocked();
            return 0;
        }
        for (size_t i = 0; i < count; ++i)
            p[i] = Take();
        return count;
    }
    // The end of the last whole line within max bytes.
    size_t take = 0;
    size_t firstLine = 0;
    // With lines "abc" and "defgh" and max 8, the CRs end at 4 and 10 bytes; 10 exceeds 8, so take
    // stays 4.
    for (size_t i = 0; i < count; ++i) {
        if (bytes_[(read_ + i) % Size] != CR)
            continue;
        if (firstLine == 0)
            firstLine = i + 1;
        if (i + 1 > max)
            break;
        take = i + 1;
    }
    // The first line alone exceeds max. It is removed and 0 returned, so 0 does not prove the ring
    // is empty.
    if (take == 0) {
        for (size_t i = 0; i < firstLine; ++i)
            Take();
        return 0;
    }
    for (size_t i = 0; i < take; ++i)
        p[i] = Take();
    return take;
}
