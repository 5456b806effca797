#pragma once

#include <atomic>
#include <concepts>

// A single word that the UI thread and the control thread share. It reads and
// writes like the plain value it holds, so records that contain it stay
// copyable and their fields keep their plain spelling (`p.Cargo.Number = 5`).
// Every load and store is whole; compound updates are not atomic unless they
// use the members that say so (`operator+=`, `Exchange`).
template <typename T> class AtomicValue {
public:
    AtomicValue() noexcept : v_(T{}) {}
    AtomicValue(T v) noexcept : v_(v) {}
    AtomicValue(const AtomicValue &o) noexcept : v_(o.Load()) {}
    AtomicValue &operator=(const AtomicValue &o) noexcept
    {
        Store(o.Load());
        return *this;
    }
    AtomicValue &operator=(T v) noexcept
    {
        Store(v);
        return *this;
    }

    operator T() const noexcept { return Load(); }
    T Load() const noexcept { return v_.load(std::memory_order_acquire); }
    void Store(T v) noexcept { v_.store(v, std::memory_order_release); }
    T Exchange(T v) noexcept { return v_.exchange(v, std::memory_order_acq_rel); }

    AtomicValue &operator+=(T d) noexcept
        requires std::integral<T> && (!std::same_as<T, bool>)
    {
        v_.fetch_add(d, std::memory_order_acq_rel);
        return *this;
    }
    AtomicValue &operator-=(T d) noexcept
        requires std::integral<T> && (!std::same_as<T, bool>)
    {
        v_.fetch_sub(d, std::memory_order_acq_rel);
        return *this;
    }
    T operator++() noexcept
        requires std::integral<T> && (!std::same_as<T, bool>)
    {
        return v_.fetch_add(1, std::memory_order_acq_rel) + 1;
    }
    T operator++(int) noexcept
        requires std::integral<T> && (!std::same_as<T, bool>)
    {
        return v_.fetch_add(1, std::memory_order_acq_rel);
    }
    T operator--() noexcept
        requires std::integral<T> && (!std::same_as<T, bool>)
    {
        return v_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }

private:
    std::atomic<T> v_;
};
