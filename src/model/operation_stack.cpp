/*
 * Turns operation codes into display texts and keeps the pending steps and error codes behind a
 * lock. OPERATION_STACK and ERRORLIST lock through a pointer, which leads to their own mutex until
 * AttachLock redirects it, so several records can share one lock. Each call is whole by itself,
 * but a caller that combines calls, such as Count and then Item, must hold the shared lock or
 * accept changes in between.
 */
#include "model/operation_stack.h"

#include "model/place_text.h"

namespace {

struct OperationNames {
    const char *Long;
    const char *Short;
};

// The row order is the code order: code 5, PutCargo, reads Names[4]. A new code needs its row at
// the matching position, or the later names shift.
constexpr OperationNames Names[] = {
    {"Инициализация груза", "Инициализация"},
    {"Инициализация захватчика", "Инициализация"},
    {"Инициализация носителя", "Инициализация"},
    {"Инициализация подъёмника", "Инициализация"},
    {"Положить груз", "Положить груз"},
    {"Взять груз", "Взять груз"},
    {"Продолжение операции", "Продолжение операции"},
    {"Возврат на носитель", "Возврат"},
    {"Освобождение пути", "Освобождение пути"},
    {"Поиск этажа носителя", "Поиск носителя"},
    {"Поиск этажа", "Поиск этажа"},
    {"Упорядочивание склада", "Упорядочивание"},
    {"Операция распаковщика", "Распаковщик"},
};

// Codes run from 1 to the table size; 0, the code of a default step, gives null and is shown as
// "-".
const OperationNames *FindNames(int code)
{
    if (code < 1 || code > static_cast<int>(std::size(Names)))
        return nullptr;
    return &Names[code - 1];
}

// Tells which operations have their target added to the long name; the init steps and the floor
// searches show the bare name.
bool ShowsTarget(int code)
{
    switch (code) {
    case CARGO_OPERATION::PutCargo:
    case CARGO_OPERATION::TakeCargo:
    case CARGO_OPERATION::Continue:
    case CARGO_OPERATION::ReturnGripper:
    case CARGO_OPERATION::FreeWay:
    case CARGO_OPERATION::Reorder:
    case CARGO_OPERATION::UnpackerOperation:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string OperationName(const CARGO_OPERATION &op)
{
    const OperationNames *names = FindNames(op.Code);
    if (!names)
        return "-";
    std::string text = names->Long;
    // A negative z means the step has no target, while a negative x with a valid z means the
    // loading zone. PutCargo with x = -1 and z = 0 gives "Положить груз: Зона погрузки".
    if (ShowsTarget(op.Code) && op.Pos.z >= 0) {
        if (op.Pos.x < 0)
            text += ": Зона погрузки";
        else
            text += ": " + PlaceText(op.Pos);
    }
    return text;
}

std::string OperationShortName(const CARGO_OPERATION &op)
{
    const OperationNames *names = FindNames(op.Code);
    return names ? names->Short : "-";
}

// FindCarrierFloor counts as initialisation, but FindFloor does not.
bool IsInitOperation(const CARGO_OPERATION &op)
{
    switch (op.Code) {
    case CARGO_OPERATION::CargoInit:
    case CARGO_OPERATION::GripperInit:
    case CARGO_OPERATION::CarrierInit:
    case CARGO_OPERATION::LiftInit:
    case CARGO_OPERATION::FindCarrierFloor:
        return true;
    default:
        return false;
    }
}

// ---- OPERATION_STACK

OPERATION_STACK::OPERATION_STACK(const OPERATION_STACK &other)
{
    // Only the contents are copied. The new stack starts on its own lock, even when the source
    // uses an attached one.
    std::lock_guard g(*other.lock_);
    items_ = other.items_;
    count_ = other.count_;
}

OPERATION_STACK &OPERATION_STACK::operator=(const OPERATION_STACK &other)
{
    if (this == &other)
        return *this;
    // The contents go through a local copy so that this function does not hold both locks
    // together; two threads assigning in opposite directions would otherwise deadlock. The target
    // keeps its own lock pointer.
    std::array<CARGO_OPERATION, Capacity> items;
    uint8_t count;
    {
        std::lock_guard g(*other.lock_);
        items = other.items_;
        count = other.count_;
    }
    std::lock_guard g(*lock_);
    items_ = items;
    count_ = count;
    return *this;
}

bool OPERATION_STACK::Push(const CARGO_OPERATION &op)
{
    std::lock_guard g(*lock_);
    if (count_ >= Capacity)
        return false;
    items_[count_++] = op;
    return true;
}

bool OPERATION_STACK::PushAll(const std::vector<CARGO_OPERATION> &steps)
{
    std::lock_guard g(*lock_);
    // The room is checked before anything is written, which makes the push all or none: with 14
    // steps stored, 3 more exceed the 2 free slots and are refused.
    if (steps.size() > static_cast<size_t>(Capacity - count_))
        return false;
    for (const CARGO_OPERATION &op : steps)
        items_[count_++] = op;
    return true;
}

bool OPERATION_STACK::Pop(CARGO_OPERATION &out)
{
    std::lock_guard g(*lock_);
    if (count_ == 0 || count_ > Capacity)
        return false;
    out = items_[--count_];
    // The freed slot goes back to a default step, so no old step stays above the count.
    items_[count_] = CARGO_OPERATION();
    return true;
}

bool OPERATION_STACK::Pop()
{
    // Takes no lock here, since the other Pop does the whole change under its own.
    CARGO_OPERATION dummy;
    return Pop(dummy);
}

bool OPERATION_STACK::ReplaceTop(const CARGO_OPERATION &op)
{
    // Changes the top under one lock, so other threads never see the stack without it, as they
    // could between a Pop and a Push.
    std::lock_guard g(*lock_);
    if (count_ == 0 || count_ > Capacity)
        return false;
    items_[count_ - 1] = op;
    return true;
}

bool OPERATION_STACK::TopIs(int code) const
{
    std::lock_guard g(*lock_);
    return count_ > 0 && count_ <= Capacity && items_[count_ - 1].Code == code;
}

bool OPERATION_STACK::Top(CARGO_OPERATION &out) const
{
    std::lock_guard g(*lock_);
    if (count_ == 0 || count_ > Capacity)
        return false;
    out = items_[count_ - 1];
    return true;
}

void OPERATION_STACK::Reset()
{
    std::lock_guard g(*lock_);
    items_.fill(CARGO_OPERATION());
    count_ = 0;
}

int OPERATION_STACK::Count() const
{
    std::lock_guard g(*lock_);
    return count_;
}

CARGO_OPERATION OPERATION_STACK::Item(int i) const
{
    std::lock_guard g(*lock_);
    if (i < 0 || i >= count_)
        return CARGO_OPERATION();
    return items_[i];
}

// ---- ERRORLIST

ERRORLIST::ERRORLIST(const ERRORLIST &other) : codes_(other.Codes()) {}

ERRORLIST &ERRORLIST::operator=(const ERRORLIST &other)
{
    if (this == &other)
        return *this;
    // Codes() locks the source and releases it before this list's lock is taken, so the two are
    // not held together here.
    std::vector<int> codes = other.Codes();
    std::lock_guard g(*lock_);
    codes_ = std::move(codes);
    return *this;
}

void ERRORLIST::Add(int code)
{
    std::lock_guard g(*lock_);
    codes_.push_back(code);
}

int ERRORLIST::Get(int index) const
{
    std::lock_guard g(*lock_);
    if (index < 0 || index >= static_cast<int>(codes_.size()))
        return 0;
    return codes_[index];
}

int ERRORLIST::GetLast() const
{
    std::lock_guard g(*lock_);
    return codes_.empty() ? 0 : codes_.back();
}

int ERRORLIST::Count() const
{
    std::lock_guard g(*lock_);
    return static_cast<int>(codes_.size());
}

std::vector<int> ERRORLIST::Codes() const
{
    std::lock_guard g(*lock_);
    return codes_;
}

void ERRORLIST::Clear(bool keep)
{
    // With `keep` set the call does nothing, and the codes raised so far stay.
    if (keep)
        return;
    std::lock_guard g(*lock_);
    codes_.clear();
}
