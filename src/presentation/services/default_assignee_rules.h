#pragma once

#include "shared/services/property/property_models.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

// The person a rule gives new work to.
struct DefaultAssignee final {
    QString id; // never blank
    std::optional<QString> name;

    bool operator==(const DefaultAssignee&) const = default;
};

// Rules by key in the order they were added; setting a key again keeps its place.
class DefaultAssigneeMap final {
public:
    void set(const QString& key, DefaultAssignee assignee);
    void remove(const QString& key);

    const DefaultAssignee* find(const QString& key) const;
    const QStringList& keys() const { return m_keys; }
    bool isEmpty() const { return m_keys.isEmpty(); }
    qsizetype size() const { return m_keys.size(); }

    bool operator==(const DefaultAssigneeMap& other) const {
        return m_keys == other.m_keys && m_rules == other.m_rules;
    }

private:
    QStringList m_keys;
    QHash<QString, DefaultAssignee> m_rules;
};

// The company's default assignees of work, kept in its company-wide compliance record: by
// compliance category, else by property.
class DefaultAssigneeRules final {
public:
    DefaultAssigneeRules() = default;
    // Takes the maps as they are: category keys trimmed and lower-cased, property keys trimmed.
    DefaultAssigneeRules(DefaultAssigneeMap byCategory, DefaultAssigneeMap byProperty)
        : m_byCategory(std::move(byCategory))
        , m_byProperty(std::move(byProperty)) {}

    // Reads "defaultAssigneeRules" of the payload: {"byCategory": {category: {"id", "name"}},
    // "byProperty": {fingerprint: {"id", "name"}}}. Anything malformed gives no rule.
    static DefaultAssigneeRules fromPayload(const RawPayload& payload);
    // The value stored under "defaultAssigneeRules", both maps in their order, keys as they stand.
    nlohmann::ordered_json toJson() const;

    const DefaultAssigneeMap& byCategory() const { return m_byCategory; }
    const DefaultAssigneeMap& byProperty() const { return m_byProperty; }

    bool isEmpty() const { return m_byCategory.isEmpty() && m_byProperty.isEmpty(); }
    std::optional<DefaultAssignee> resolveCategory(const std::optional<QString>& categoryId) const;
    std::optional<DefaultAssignee> resolveProperty(const QString& fingerprint) const;
    // The category's rule, else the property's.
    std::optional<DefaultAssignee> resolve(const std::optional<QString>& categoryId,
                                           const QString& fingerprint) const;

    bool operator==(const DefaultAssigneeRules&) const = default;

private:
    DefaultAssigneeMap m_byCategory;
    DefaultAssigneeMap m_byProperty;
};

} // namespace vemlok
