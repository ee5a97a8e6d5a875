#pragma once

// Handle owners that both programs use. Kinds that only one program needs live in its own
// folder.

#include <windows.h>

#include <utility>

// Owns one handle of a kind that Traits describes: its empty value, validity and release.
template <class Traits>
class Owned {
public:
    using Type = typename Traits::Type;

    Owned() = default;
    explicit Owned(Type value) : value_(value) {}
    ~Owned() { Reset(); }
    Owned(Owned&& other) noexcept : value_(other.Release()) {}
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Type Get() const { return value_; }
    explicit operator bool() const { return Traits::IsValid(value_); }
    Type Release() { return std::exchange(value_, Traits::Empty()); }
    void Reset(Type value = Traits::Empty())
    {
        if (Traits::IsValid(value_))
            Traits::Close(value_);
        value_ = value;
    }
    // For out-parameters: releases what is held and hands out the slot.
    Type* Receive()
    {
        Reset();
        return &value_;
    }

private:
    Type value_ = Traits::Empty();
};

// Kernel objects. Note that a failed CreateFile gives INVALID_HANDLE_VALUE, most others NULL:
// both count as empty.
struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { CloseHandle(h); }
};
using UniqueHandle = Owned<KernelHandleTraits>;

struct RegKeyTraits {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { RegCloseKey(h); }
};
using RegKey = Owned<RegKeyTraits>;
