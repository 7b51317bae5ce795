#pragma once

#include <string>
#include <utility>
#include <variant>

namespace orvane {

// The failure side of a Result: the exact text the user (or the page) sees.
struct Error {
    std::string message;
};

// A value or the user-visible text of why there is none. Small stand-in for
// std::expected until the toolchain has it.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(m_state); }
    T const& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    T const& operator*() const& { return value(); }

    Error const& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Error> m_state;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    void value() const { }
    Error const& error() const { return m_error; }

private:
    Error m_error;
    bool m_failed { false };
};

}

// Evaluates `expression`, a Result: when it failed, the calling function
// returns its error at once; else TRY(expression) is its value (nothing for a
// Result<void>). The one way a failure travels up unchanged.
#define TRY(expression)                                                                                                \
    ({                                                                                                                 \
        auto&& try_result_ = (expression);                                                                             \
        if (!try_result_)                                                                                              \
            return try_result_.error();                                                                                \
        std::move(try_result_).value();                                                                                \
    })
