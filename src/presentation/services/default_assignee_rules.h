#pragma once

#include "shared/services/property/property_models.h"

#include <QHash>
#include <QString>

#include <optional>

namespace vemlok {

// The person a rule gives new work to.
struct DefaultAssignee final {
    QString id; // never blank
    std::optional<QString> name;
};

// The company's default assignees of work, kept in its company-wide compliance record: by
// compliance category, else by property.
class DefaultAssigneeRules final {
public:
    // Reads "defaultAssigneeRules" of the payload: {"byCategory": {category: {"id", "name"}},
    // "byProperty": {fingerprint: {"id", "name"}}}. Anything malformed gives no rule.
    static DefaultAssigneeRules fromPayload(const RawPayload& payload);

    bool isEmpty() const { return m_byCategory.isEmpty() && m_byProperty.isEmpty(); }
    std::optional<DefaultAssignee> resolveCategory(const std::optional<QString>& categoryId) const;
    std::optional<DefaultAssignee> resolveProperty(const QString& fingerprint) const;
    // The category's rule, else the property's.
    std::optional<DefaultAssignee> resolve(const std::optional<QString>& categoryId,
                                           const QString& fingerprint) const;

private:
    QHash<QString, DefaultAssignee> m_byCategory;
    QHash<QString, DefaultAssignee> m_byProperty;
};

} // namespace vemlok
