/*
 * Stores JSON objects in a vector and finds them by scanning for their "id" text, which keeps
 * arrival order at the price of a linear search. Public operations hold the one mutex for their
 * whole run, and lookups hand out copies, so a result stays valid while other threads change the
 * collection. The two free functions read string members without throwing when the member is
 * missing or of another type.
 */
#include "fake_backend/json_collection.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok::test {

QString textOf(const nlohmann::ordered_json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                       : QString();
}

// The type check has to come before get_ref, which throws when the value is not a string.
bool hasText(const nlohmann::ordered_json& object, const char* key, const std::string& text) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == text;
}

// Defined here because the header only forward-declares the JSON type, and the vector needs it
// complete to destroy its elements.
JsonCollection::JsonCollection() = default;
JsonCollection::~JsonCollection() = default;

void JsonCollection::put(const Json& object) {
    std::lock_guard lock(m_mutex);
    // Objects without a string "id" all read as the same empty id, so a second one replaces the
    // first.
    const QString id = textOf(object, "id");
    const auto found = std::ranges::find_if(m_objects, [&](const Json& o) { return textOf(o, "id") == id; });
    if (found != m_objects.end())
        *found = object;
    else
        m_objects.push_back(object);
}

bool JsonCollection::insert(const Json& object) {
    std::lock_guard lock(m_mutex);
    const QString id = textOf(object, "id");
    if (std::ranges::any_of(m_objects, [&](const Json& o) { return textOf(o, "id") == id; }))
        return false;
    m_objects.push_back(object);
    return true;
}

std::optional<JsonCollection::Json> JsonCollection::patch(const QString& id, const Json& changes) {
    std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find_if(m_objects, [&](const Json& o) { return textOf(o, "id") == id; });
    if (found == m_objects.end())
        return std::nullopt;
    for (const auto& [key, value] : changes.items())
        if (key != "id")
            (*found)[key] = value;
    return *found;
}

bool JsonCollection::remove(const QString& id) {
    std::lock_guard lock(m_mutex);
    return std::erase_if(m_objects, [&](const Json& o) { return textOf(o, "id") == id; }) > 0;
}

void JsonCollection::clear() {
    std::lock_guard lock(m_mutex);
    m_objects.clear();
}

std::optional<JsonCollection::Json> JsonCollection::find(const QString& id) const {
    std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find_if(m_objects, [&](const Json& o) { return textOf(o, "id") == id; });
    return found == m_objects.end() ? std::nullopt : std::optional(*found);
}

QList<JsonCollection::Json> JsonCollection::all() const {
    // Takes no lock itself: matching() locks the same mutex, which is not recursive.
    return matching([](const Json&) { return true; });
}

// The predicate runs while the mutex is held, so it must not call back into this collection.
QList<JsonCollection::Json> JsonCollection::matching(const std::function<bool(const Json&)>& predicate,
                                                     qsizetype offset, qsizetype limit) const {
    std::lock_guard lock(m_mutex);
    QList<Json> found;
    for (const Json& object : m_objects) {
        if (limit >= 0 && found.size() >= limit)
            break;
        // The predicate is tested first, so only matches use up the offset. With an offset of 2,
        // the first two matches lower it to 0 and the third is the first one kept.
        if (predicate(object) && offset-- <= 0)
            found.append(object);
    }
    return found;
}

} // namespace vemlok::test
