/*
 * Keeps header fields as a flat list searched from the front, with one name comparison shared by
 * lookup and replacement. set leaves a single field of its name, while a list taken as received
 * may hold repeats, of which value returns the first.
 */
#include "core/network/http_headers.h"

#include <algorithm>

namespace vemlok {
namespace {

bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields) {
    for (const auto& [name, value] : fields)
        set(name, value);
}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value) {
    const auto first = std::find_if(m_fields.begin(), m_fields.end(),
                                    [&](const Field& field) { return sameName(field.first, name); });
    if (first == m_fields.end()) {
        m_fields.append({name, value});
        return;
    }
    *first = {name, value};
    // The search for repeats starts one past the field just written, so that field stays: with A,
    // B, a in the list, setting "A" rewrites index 0 and erases index 2.
    const auto index = first - m_fields.begin();
    m_fields.erase(std::remove_if(m_fields.begin() + index + 1, m_fields.end(),
                                  [&](const Field& field) { return sameName(field.first, name); }),
                   m_fields.end());
}

bool HttpHeaders::contains(const QByteArray& name) const {
    return value(name).has_value();
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const {
    for (const auto& [fieldName, fieldValue] : m_fields)
        if (sameName(fieldName, name))
            return fieldValue;
    return std::nullopt;
}

} // namespace vemlok
