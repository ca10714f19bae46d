#include "presentation/services/default_assignee_rules.h"

#include "core/json/json_reader.h"
#include "core/json/json_text.h"

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

QString trimmedText(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? QString() : jsonTextForm(*found).trimmed();
}

QHash<QString, DefaultAssignee> readRules(const Json& rules, const char* key, bool lowerKeys) {
    QHash<QString, DefaultAssignee> result;
    const auto section = rules.find(key);
    if (section == rules.end() || !section->is_object())
        return result;
    for (const auto& [name, rule] : section->items()) {
        if (!rule.is_object())
            continue;
        const QString id = trimmedText(rule, "id");
        QString ruleKey = QString::fromStdString(name).trimmed();
        if (lowerKeys)
            ruleKey = ruleKey.toLower();
        if (id.isEmpty() || ruleKey.isEmpty())
            continue;
        const QString assigneeName = trimmedText(rule, "name");
        result.insert(ruleKey,
                      {id, assigneeName.isEmpty() ? std::nullopt : std::optional<QString>(assigneeName)});
    }
    return result;
}

} // namespace

DefaultAssigneeRules DefaultAssigneeRules::fromPayload(const RawPayload& payload) {
    DefaultAssigneeRules rules;
    if (!payload || !payload->is_object())
        return rules;
    const auto found = payload->find("defaultAssigneeRules");
    if (found == payload->end() || !found->is_object())
        return rules;
    rules.m_byCategory = readRules(*found, "byCategory", true);
    rules.m_byProperty = readRules(*found, "byProperty", false);
    return rules;
}

std::optional<DefaultAssignee>
DefaultAssigneeRules::resolveCategory(const std::optional<QString>& categoryId) const {
    const QString key = categoryId.value_or(QString()).trimmed().toLower();
    if (key.isEmpty())
        return std::nullopt;
    const auto found = m_byCategory.constFind(key);
    return found == m_byCategory.cend() ? std::nullopt : std::optional<DefaultAssignee>(*found);
}

std::optional<DefaultAssignee> DefaultAssigneeRules::resolveProperty(const QString& fingerprint) const {
    const QString key = fingerprint.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    const auto found = m_byProperty.constFind(key);
    return found == m_byProperty.cend() ? std::nullopt : std::optional<DefaultAssignee>(*found);
}

std::optional<DefaultAssignee> DefaultAssigneeRules::resolve(const std::optional<QString>& categoryId,
                                                             const QString& fingerprint) const {
    if (auto byCategory = resolveCategory(categoryId))
        return byCategory;
    return resolveProperty(fingerprint);
}

} // namespace vemlok
