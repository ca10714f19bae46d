#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vemlok::test {

// JSON objects kept in the order they arrived, each named by its "id" string. It guards itself:
// route handlers use it on the server's threads while a test seeds or reads it.
class JsonCollection {
public:
    using Json = nlohmann::ordered_json;

    JsonCollection();
    ~JsonCollection();

    // Adds the object, or replaces the one with the same id in its place.
    void put(const Json& object);
    // Adds the object unless its id is taken; false when it is.
    bool insert(const Json& object);
    // The object after its keys were set to those of the changes; none when the id is unknown.
    std::optional<Json> patch(const QString& id, const Json& changes);
    bool remove(const QString& id);
    void clear();

    std::optional<Json> find(const QString& id) const;
    QList<Json> all() const;
    // The objects that match, skipping the first `offset` of them and keeping at most `limit`
    // (all for a negative limit).
    QList<Json> matching(const std::function<bool(const Json&)>& predicate, qsizetype offset = 0,
                         qsizetype limit = -1) const;

private:
    mutable std::mutex m_mutex;
    std::vector<Json> m_objects;
};

// The text of a string member, or an empty text.
QString textOf(const nlohmann::ordered_json& object, const char* key);
// Whether the member is the string given.
bool hasText(const nlohmann::ordered_json& object, const char* key, const std::string& text);

} // namespace vemlok::test
