#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vemlok {

// Whether a Miljöbyggnad iDrift criterion is met once for the whole company or per property.
enum class MbIdScope { company, property };

// How often a criterion is checked again.
struct MbIdControlInterval final {
    MbIdScope scope = MbIdScope::property;
    // False for a one-off that stays valid (every one-off has a cycle of 3650 days).
    bool repeatable = true;
    int cycleDays = 3650;

    bool operator==(const MbIdControlInterval&) const = default;
};

// One criterion of Miljöbyggnad iDrift 2.0. Ids read "MBiD:2.0:<indicator>:<O|V>:<number>[b|c|e]";
// a trailing letter marks a criterion scored in 2, 3 or 5 levels, whose requirement states each level
// as "1 p:", "2 p:" and so on.
struct MbIdCriterion final {
    QString id;
    // The pictogram's Swedish name, which picks the entry category's icon.
    QString symbol;
    QString indicator;
    QString area;
    QString title;
    // "Obligatorisk" or "Valfri".
    QString level;
    // 0 for an obligatory criterion, 1 for an optional one.
    int kind = 0;
    QString requirement;
    QString evidence;
    std::optional<MbIdControlInterval> controlInterval;

    bool operator==(const MbIdCriterion&) const = default;
};

// The control interval of each criterion, keyed by its exact id, in the order of the criteria.
class MbIdControlIntervalMap final {
public:
    explicit MbIdControlIntervalMap(QList<std::pair<QString, MbIdControlInterval>> entries);

    std::optional<MbIdControlInterval> value(const QString& criterionId) const;
    const QStringList& keys() const { return m_keys; }
    qsizetype size() const { return m_keys.size(); }

private:
    QStringList m_keys;
    QHash<QString, MbIdControlInterval> m_values;
};

// The 90 criteria in ascending id order; built on first use and never changed.
const QList<MbIdCriterion>& mbidCriteria();
const MbIdControlIntervalMap& mbidControlIntervals();

} // namespace vemlok
