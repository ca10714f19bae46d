#pragma once

#include "core/time/timestamp.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

class QJsonObject;

namespace vemlok {

// Value types list their fields once, in declaration order, as a static constexpr fields()
// function returning a tuple of field(name, &Type::member). The text form, hash and copies
// below are written once over that list instead of once per type.
template <typename Owner, typename T>
struct Field {
    std::string_view name;
    T Owner::*member;
};

template <typename Owner, typename T>
constexpr Field<Owner, T> field(std::string_view name, T Owner::*member) {
    return {name, member};
}

template <typename Record>
concept FieldRecord = requires {
    { Record::typeName } -> std::convertible_to<std::string_view>;
    Record::fields();
};

// Calls fn(name, value) for every field in declaration order.
template <FieldRecord Record, typename Fn>
void forEachField(const Record& record, Fn&& fn) {
    std::apply([&](const auto&... fields) { (fn(fields.name, record.*(fields.member)), ...); },
               Record::fields());
}

template <typename T>
inline constexpr bool isOptional = false;
template <typename T>
inline constexpr bool isOptional<std::optional<T>> = true;

// The text of one field in a text form; an absent value prints as "null". Further types add an
// overload beside their own declaration.
QString fieldText(const QString& value);
QString fieldText(double value);
QString fieldText(qint64 value);
QString fieldText(const Timestamp& value);
QString fieldText(const QStringList& value);
QString fieldText(const QJsonObject& value);

template <typename T>
QString fieldText(const std::optional<T>& value) {
    return value ? fieldText(*value) : QStringLiteral("null");
}

inline QString latin1(std::string_view text) {
    return QLatin1StringView(text.data(), qsizetype(text.size()));
}

// "Name(field: value, other: null)"
template <FieldRecord Record>
QString recordText(const Record& record) {
    QString text = latin1(Record::typeName) + QLatin1Char('(');
    bool first = true;
    forEachField(record, [&](std::string_view name, const auto& value) {
        if (!std::exchange(first, false))
            text += QLatin1String(", ");
        text += latin1(name) + QLatin1String(": ") + fieldText(value);
    });
    return text + QLatin1Char(')');
}

template <typename T>
size_t fieldHash(const T& value, size_t seed) {
    using ::qHash; // the Qt overloads for built-in types, hidden by ours in this namespace
    if constexpr (isOptional<T>)
        return value ? fieldHash(*value, qHash(true, seed)) : qHash(false, seed);
    else if constexpr (std::is_enum_v<T>)
        return qHash(std::underlying_type_t<T>(value), seed);
    else
        return qHash(value, seed);
}

// Combined from the type's name and every field, so equal values have equal hashes.
template <FieldRecord Record>
size_t recordHash(const Record& record, size_t seed) {
    using ::qHash;
    seed = qHash(QLatin1StringView(Record::typeName.data(), qsizetype(Record::typeName.size())), seed);
    forEachField(record, [&](std::string_view, const auto& value) { seed = fieldHash(value, seed); });
    return seed;
}

// Base of a value type with a field list: equality over all fields (each type also defaults its
// own operator==), the text form and the hash.
template <typename Self>
class FieldValue {
public:
    QString toString() const { return recordText(static_cast<const Self&>(*this)); }
    friend size_t qHash(const Self& value, size_t seed = 0) { return recordHash(value, seed); }
    friend bool operator==(const FieldValue&, const FieldValue&) = default;
};

// One change of a copy: a new value for a field, or, through without(), an optional field cleared.
template <typename Owner, typename T>
struct FieldChange {
    T Owner::*member;
    T value;
};

template <typename Owner, typename T>
FieldChange<Owner, T> with(T Owner::*member, std::type_identity_t<T> value) {
    return {member, std::move(value)};
}

// Only optional fields can be cleared; for a required field this does not compile.
template <typename Owner, typename T>
FieldChange<Owner, std::optional<T>> without(std::optional<T> Owner::*member) {
    return {member, std::nullopt};
}

// A copy of the value with the given changes; fields not named keep their value.
template <typename Owner, typename... Ts>
Owner copyWith(const Owner& value, FieldChange<Owner, Ts>... changes) {
    Owner copy = value;
    ((copy.*(changes.member) = std::move(changes.value)), ...);
    return copy;
}

} // namespace vemlok
