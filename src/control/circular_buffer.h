#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// A ring of text lines ended by carriage returns, 4096 bytes of which one slot stays free.
// Every operation takes the ring's own lock, so two threads may share one ring.
//
// Control bytes other than CR are never stored; bytes of 128 and above are. A byte refused for
// lack of room breaks the line it belongs to: the rest of that line is refused up to its CR and
// its stored head is dropped then, so a cut line can never be read as a whole one. Complete lines
// already waiting are never lost to an overflow.
//
// With the controller rules on (the device link), "*" and "$" start a reply: they first drop the
// unfinished text after the last CR; "%" (the emergency stop) clears the ring and is stored as the
// line "%" CR.
class CIRCULAR_BUFFER_SYNC
{
public:
    static constexpr size_t Size = 4096;
    static constexpr size_t Capacity = Size - 1;

    explicit CIRCULAR_BUFFER_SYNC(bool controllerRules = true) : controllerRules_(controllerRules) {}
    CIRCULAR_BUFFER_SYNC(const CIRCULAR_BUFFER_SYNC &) = delete;
    CIRCULAR_BUFFER_SYNC &operator=(const CIRCULAR_BUFFER_SYNC &) = delete;

    void Clear();
    size_t Count() const;
    int Lines() const;
    bool ControllerRules() const { return controllerRules_; }

    bool Put(uint8_t byte);
    // Stops at the first refused byte; the bytes before it stay.
    bool PutBlock(const void *bytes, size_t count);
    // Puts every byte by the rules, going on past refused ones (received data); the count stored.
    size_t PutAll(const void *bytes, size_t count);
    bool GetByte(uint8_t &byte);
    // Exactly count bytes or nothing.
    bool GetBlock(void *buffer, size_t count);
    // Takes the oldest complete line into buffer without its CR, NUL-terminated; returns its
    // length. A line that does not fit in size - 1 bytes is dropped and the next one taken;
    // 0 when no line waits or none fits; a size of 0 takes nothing.
    size_t GetLine(char *buffer, size_t size);
    // Takes up to max of the oldest bytes, complete or not; returns how many.
    size_t TakeBlock(void *buffer, size_t max);
    // Takes the oldest whole lines that fit in max bytes together, for one transfer; a line longer
    // than max is dropped. Text without any CR yet goes out as it stands when it fits.
    size_t TakeLines(void *buffer, size_t max);
    // Drops the text after the last CR (a line that will not be finished).
    void DropUnfinished();

private:
    size_t CountLocked() const { return (write_ + Size - read_) % Size; }
    void ClearLocked();
    void DropUnfinishedLocked();
    bool PutLocked(uint8_t byte);
    void Store(uint8_t byte);
    uint8_t Take();

    uint8_t bytes_[Size] = {};
    uint16_t read_ = 0;
    uint16_t write_ = 0;
    mutable std::mutex lock_;
    int lines_ = 0;
    bool controllerRules_;
    bool broken_ = false;
};
