#pragma once

#include "core/values/field_list.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace vemlok {

// One column of a column-value set: absent (an insert leaves it to its default, an update leaves
// it unchanged) or present with a value, which for a nullable column may be no value (NULL).
template <typename T>
class Value final {
public:
    Value() = default;
    template <typename U>
    requires std::is_constructible_v<T, U&&> Value(U&& value)
        : m_value(std::in_place, std::forward<U>(value)) {}

    bool isPresent() const { return m_value.has_value(); }
    const T& get() const { return *m_value; }

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::optional<T> m_value;
};

template <typename T>
QString fieldText(const Value<T>& value) {
    return value.isPresent() ? fieldText(value.get()) : QStringLiteral("absent");
}

template <typename T>
size_t qHash(const Value<T>& value, size_t seed = 0) {
    return value.isPresent() ? fieldHash(value.get(), ::qHash(true, seed)) : ::qHash(false, seed);
}

} // namespace vemlok
