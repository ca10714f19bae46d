#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <initializer_list>
#include <optional>

namespace vemlok {

// Header fields in the order they were set. Names compare without regard to case, as in HTTP.
class HttpHeaders final {
public:
    using Field = QPair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);
    // Fields as received, repeated names included.
    explicit HttpHeaders(QList<Field> fields)
        : m_fields(std::move(fields)) {}

    // Replaces every field of that name; the value takes the place of the first one, or goes last.
    void set(const QByteArray& name, const QByteArray& value);
    bool contains(const QByteArray& name) const;
    std::optional<QByteArray> value(const QByteArray& name) const;
    const QList<Field>& fields() const { return m_fields; }

private:
    QList<Field> m_fields;
};

} // namespace vemlok
