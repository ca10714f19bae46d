#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vemlok {

// The identifier of every domain object. The text is kept exactly as given: no trimming, no case
// folding, no format check.
class UniqueId final {
public:
    explicit UniqueId(QString value)
        : m_value(std::move(value)) {}

    const QString& value() const { return m_value; }
    UniqueId copyWith(std::optional<QString> value = std::nullopt) const {
        return UniqueId(value ? std::move(*value) : m_value);
    }
    // "UniqueId(value: <value>)"
    QString toString() const;

    friend bool operator==(const UniqueId&, const UniqueId&) = default;

private:
    QString m_value;
};

size_t qHash(const UniqueId& id, size_t seed = 0) noexcept;

// In JSON an identifier is its bare string.
struct UniqueIdConverter final {
    // Raises TypeError when the value is not a JSON string.
    static UniqueId fromJson(const nlohmann::ordered_json& json);
    static nlohmann::ordered_json toJson(const UniqueId& id);
};

} // namespace vemlok
