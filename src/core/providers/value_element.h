#pragma once

#include "core/providers/provider_element.h"

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace vemlok::detail {

// An element that holds a value of type V, or the error that took its place.
template <typename V>
class ValueElement : public ProviderElementBase {
public:
    using ProviderElementBase::ProviderElementBase;

    // The value; raises the error of a failed computation.
    const V& value() const {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }

    const void* currentValue() const override { return m_value ? &*m_value : nullptr; }

protected:
    const std::optional<V>& storedValue() const { return m_value; }

    // Notifies only on a real change (every time when V cannot be compared).
    void setValue(V next) {
        bool changed = true;
        if constexpr (std::equality_comparable<V>)
            changed = !m_value || !(*m_value == next);
        assign(std::move(next), changed);
    }

    void assign(V next, bool notify) {
        m_error = nullptr;
        const auto previous = std::exchange(m_value, std::move(next));
        if (notify)
            notifyValueChanged(&previous, &*m_value);
    }

    void setError(std::exception_ptr error) {
        m_value.reset();
        m_error = std::move(error);
        notifyFailed();
    }

private:
    std::optional<V> m_value;
    std::exception_ptr m_error;
};

} // namespace vemlok::detail
