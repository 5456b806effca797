#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "model/whpos.h"

// One step of a cargo operation: an operation code and its target.
struct CARGO_OPERATION {
    int Code = 0;
    WHPOS Pos;

    static constexpr int CargoInit = 1;
    static constexpr int GripperInit = 2;
    static constexpr int CarrierInit = 3;
    static constexpr int LiftInit = 4;
    static constexpr int PutCargo = 5;
    static constexpr int TakeCargo = 6;
    static constexpr int Continue = 7;
    static constexpr int ReturnGripper = 8;
    static constexpr int FreeWay = 9;
    static constexpr int FindCarrierFloor = 10;
    static constexpr int FindFloor = 11;
    static constexpr int Reorder = 12;
    static constexpr int UnpackerOperation = 13;

    CARGO_OPERATION() = default;
    explicit CARGO_OPERATION(int code) : Code(code) {}
    CARGO_OPERATION(int code, const WHPOS &pos) : Code(code), Pos(pos) {}

    friend bool operator==(const CARGO_OPERATION &, const CARGO_OPERATION &) = default;
};

std::string OperationName(const CARGO_OPERATION &op);
std::string OperationShortName(const CARGO_OPERATION &op);
bool IsInitOperation(const CARGO_OPERATION &op);

// The model's pending steps, the first to run on top. The warehouse attaches
// its one model lock, so the UI thread and the control thread never see a half
// changed stack; a stack of its own (tests, a sandbox) uses its own lock.
class OPERATION_STACK {
public:
    static constexpr int Capacity = 16;

    OPERATION_STACK() = default;
    OPERATION_STACK(const OPERATION_STACK &other);
    OPERATION_STACK &operator=(const OPERATION_STACK &other);

    // False, stack unchanged, when full: the caller must treat it as a failed request.
    [[nodiscard]] bool Push(const CARGO_OPERATION &op);
    // Pushes the steps in the given order (the last one ends on top), all or
    // none: false, stack unchanged, when they do not all fit.
    [[nodiscard]] bool PushAll(const std::vector<CARGO_OPERATION> &steps);
    bool Pop(CARGO_OPERATION &out);
    bool Pop();
    bool ReplaceTop(const CARGO_OPERATION &op);
    // A read-only look at the top.
    bool TopIs(int code) const;
    bool Top(CARGO_OPERATION &out) const;
    // Empties the whole record (every item and the count).
    void Reset();

    int Count() const;
    bool IsEmpty() const { return Count() == 0; }
    // Item i from the bottom; a default step when out of range.
    CARGO_OPERATION Item(int i) const;

    void AttachLock(std::recursive_mutex *lock) { lock_ = lock; }

private:
    std::array<CARGO_OPERATION, Capacity> items_{};
    uint8_t count_ = 0;
    std::recursive_mutex ownLock_;
    std::recursive_mutex *lock_ = &ownLock_;
};

// Error codes raised while the current cargo operation runs.
class ERRORLIST {
public:
    ERRORLIST() = default;
    ERRORLIST(const ERRORLIST &other);
    ERRORLIST &operator=(const ERRORLIST &other);

    void Add(int code);
    int Get(int index) const;   // 0 out of range
    int GetLast() const;        // 0 when empty
    int Count() const;
    std::vector<int> Codes() const;   // a copy
    void Clear(bool keep);

    void AttachLock(std::recursive_mutex *lock) { lock_ = lock; }

private:
    std::vector<int> codes_;
    std::recursive_mutex ownLock_;
    std::recursive_mutex *lock_ = &ownLock_;
};
