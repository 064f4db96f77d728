// kelvo::Any: one value of any copyable type, or none.
#pragma once

#include "KelvoApi.h"

#include <any>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace kelvo {

// Thrown by typed access when the held type is another one (or there is none).
class KELVO_API bad_any_cast : public std::bad_cast {
public:
    const char* what() const noexcept override;
};

class Any {
public:
    Any() noexcept = default;

    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
    Any(T&& value) : m_value(std::forward<T>(value))
    {
    }

    bool IsEmpty() const noexcept { return !m_value.has_value(); }

    // The held value's type identity; typeid(void) when empty.
    const std::type_info& GetType() const noexcept { return m_value.type(); }

    template <class T>
    bool IsType() const noexcept
    {
        return m_value.has_value() && m_value.type() == typeid(T);
    }

    // The held value; bad_any_cast when it is not a T.
    template <class T>
    const T& Cast() const
    {
        const T* p = std::any_cast<T>(&m_value);
        if (!p) throw bad_any_cast();
        return *p;
    }

    void Reset() noexcept { m_value.reset(); }

private:
    std::any m_value;
};

// A copy of the held value; bad_any_cast when it is not a T.
template <class T>
T any_cast(const Any& value)
{
    return value.Cast<T>();
}

}  // namespace kelvo
