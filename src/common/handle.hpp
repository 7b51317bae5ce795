#pragma once

#include <utility>

namespace orvane {

// Owns one C resource and releases it exactly once. Move-only: a copy would
// release twice. `Release` is a stateless callable taking the raw value.
template <typename T, auto Release, T Invalid = T {}> class Handle {
public:
    Handle() = default;
    explicit Handle(T value)
        : m_value(value)
    {
    }
    ~Handle() { reset(); }

    Handle(Handle const&) = delete;
    Handle& operator=(Handle const&) = delete;
    Handle(Handle&& other) noexcept
        : m_value(std::exchange(other.m_value, Invalid))
    {
    }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_value = std::exchange(other.m_value, Invalid);
        }
        return *this;
    }

    T get() const { return m_value; }
    explicit operator bool() const { return m_value != Invalid; }
    T release() { return std::exchange(m_value, Invalid); }
    void reset(T value = Invalid)
    {
        if (m_value != Invalid)
            Release(m_value);
        m_value = value;
    }

private:
    T m_value { Invalid };
};

}
