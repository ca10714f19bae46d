#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vemlok {

// What the compliance rules read of one Miljöbyggnad iDrift criterion and its control interval.
struct MbidCriterionFacts final {
    QString id;
    QString symbol;
    QString indicator;
    QString area;
    QString title;
    QString level; // "Obligatorisk" or "Valfri"
    int points = 0;
    QString requirement;
    QString evidence;
    struct Interval {
        bool companyScope = false;
        bool repeatable = true;
        int cycleDays = 365;
    };
    std::optional<Interval> interval;
};

struct MbIdCriterion;

// The facts of a criterion of the table, with its control interval from the table of intervals
// when it names none itself.
MbidCriterionFacts mbidCriterionFacts(const MbIdCriterion& criterion);

// The criteria looked up by id and by normalised title, built once from the criteria table.
class MbidCriteriaIndex final {
public:
    explicit MbidCriteriaIndex(QList<MbidCriterionFacts> criteria);

    // The index of the built-in criteria table, made on first use and shared for the whole run.
    static std::shared_ptr<const MbidCriteriaIndex> current();

    const MbidCriterionFacts* byId(const QString& id) const;
    // The id of the criterion whose normalised title this is; empty when none.
    QString idByNormalizedName(const QString& normalizedTitle) const;
    const QList<MbidCriterionFacts>& criteria() const { return m_criteria; }

private:
    QList<MbidCriterionFacts> m_criteria;
    QHash<QString, qsizetype> m_byId;
    QHash<QString, QString> m_idByName;
};

// Trimmed, lower-cased, every run of white space one space.
QString normalizeMbidName(const QString& text);

// The note a criterion's entries carry: title, area and indicator, points and level, symbol,
// requirement, evidence and id.
QString mbidSuggestedNote(const MbidCriterionFacts& criterion);

} // namespace vemlok
