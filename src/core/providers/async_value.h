#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vemlok {

// The value of a FutureProvider: loading, data or error. Loading and error keep the data of the
// computation before, so a screen can go on showing it while it reloads or after a failure.
template <typename T>
class AsyncValue final {
public:
    static AsyncValue loading(std::optional<T> previous = std::nullopt) {
        return AsyncValue(std::move(previous), nullptr, true);
    }
    static AsyncValue data(T value) { return AsyncValue(std::move(value), nullptr, false); }
    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
        return AsyncValue(std::move(previous), std::move(error), false);
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error != nullptr; }

    // The data, maybe of an earlier computation; without data, raises the error or
    // std::logic_error while loading.
    const T& value() const {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw std::logic_error("AsyncValue has no value while loading");
    }
    const std::exception_ptr& error() const { return m_error; }

    bool operator==(const AsyncValue& other) const requires std::equality_comparable<T>
    = default;

private:
    AsyncValue(std::optional<T> value, std::exception_ptr error, bool loading)
        : m_value(std::move(value))
        , m_error(std::move(error))
        , m_loading(loading) {}

    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_loading;
};

} // namespace vemlok
