// One owner for anything that a function frees: a BSTR, a registry key, a handle. Part of
// Win32.h: include that.
#pragma once

#include <utility>

namespace zelk {

// Owns one T and hands it to Free when it goes or is replaced. A value-initialised T (null)
// means "nothing held" and is never freed. Free is a type whose call frees one T, so that a
// function imported from a DLL serves as well as an inline one.
template <class T, class Free>
class UniqueAny {
public:
    UniqueAny() noexcept = default;
    // Takes ownership of value.
    explicit UniqueAny(T value) noexcept : m_value(value) {}
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : m_value(std::exchange(other.m_value, T())) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        if (this != &other) Reset(std::exchange(other.m_value, T()));
        return *this;
    }
    ~UniqueAny() { Reset(); }

    T Get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return m_value != T(); }

    // Frees what is held and takes value.
    void Reset(T value = T()) noexcept
    {
        T old = std::exchange(m_value, value);
        if (old != T()) Free()(old);
    }
    // Hands the value to the caller, who frees it.
    [[nodiscard]] T Detach() noexcept { return std::exchange(m_value, T()); }
    // For an out parameter: frees what is held and gives the address of the null value.
    T* Put() noexcept
    {
        Reset();
        return &m_value;
    }

private:
    T m_value = T();
};

}  // namespace zelk
