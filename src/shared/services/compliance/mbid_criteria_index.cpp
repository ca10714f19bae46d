/*
 * Turns the built-in criteria table into facts that can be looked up by id or by title, and writes
 * the note text for a criterion. mbidCriterionFacts converts one table row, current() converts
 * them all once and builds the shared index from them. Titles are normalised by normalizeMbidName
 * when the index is built, and a lookup by name has to bring a title normalised the same way.
 */
#include "shared/services/compliance/mbid_criteria_index.h"

#include "shared/services/commit/mbid_criteria.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace vemlok {

MbidCriterionFacts mbidCriterionFacts(const MbIdCriterion& criterion) {
    MbidCriterionFacts facts{.id = criterion.id,
                             .symbol = criterion.symbol,
                             .indicator = criterion.indicator,
                             .area = criterion.area,
                             .title = criterion.title,
                             .level = criterion.level,
                             // The base points: 1 for an optional criterion, none for an obligatory one.
                             .points = std::max(criterion.kind, 0),
                             .requirement = criterion.requirement,
                             .evidence = criterion.evidence};
    // The criterion's own interval goes before the one in the interval table; when neither has
    // one, `facts.interval` stays empty.
    const std::optional<MbIdControlInterval> interval =
        criterion.controlInterval ? criterion.controlInterval : mbidControlIntervals().value(criterion.id);
    if (interval)
        facts.interval = MbidCriterionFacts::Interval{.companyScope = interval->scope == MbIdScope::company,
                                                      .repeatable = interval->repeatable,
                                                      .cycleDays = interval->cycleDays};
    return facts;
}

// The id map holds positions in the list, so the list must not be reordered or shortened after
// this. When an id or a normalised title occurs twice, the later criterion replaces the earlier
// one in the map.
MbidCriteriaIndex::MbidCriteriaIndex(QList<MbidCriterionFacts> criteria)
    : m_criteria(std::move(criteria)) {
    for (qsizetype i = 0; i < m_criteria.size(); ++i) {
        m_byId.insert(m_criteria[i].id, i);
        m_idByName.insert(normalizeMbidName(m_criteria[i].title), m_criteria[i].id);
    }
}

std::shared_ptr<const MbidCriteriaIndex> MbidCriteriaIndex::current() {
    // A local static is initialised once, even when several threads make the first call together.
    static const std::shared_ptr<const MbidCriteriaIndex> index = [] {
        QList<MbidCriterionFacts> facts;
        facts.reserve(mbidCriteria().size());
        for (const MbIdCriterion& criterion : mbidCriteria())
            facts.append(mbidCriterionFacts(criterion));
        return std::make_shared<const MbidCriteriaIndex>(std::move(facts));
    }();
    return index;
}

// The pointer leads into the index's own list and is valid only while the index lives; an unknown
// id gives null.
const MbidCriterionFacts* MbidCriteriaIndex::byId(const QString& id) const {
    const auto found = m_byId.constFind(id);
    return found == m_byId.cend() ? nullptr : &m_criteria[*found];
}

// Compares the text as it is given, so a raw title with capitals or double spaces finds nothing.
QString MbidCriteriaIndex::idByNormalizedName(const QString& normalizedTitle) const {
    return m_idByName.value(normalizedTitle);
}

// "  Radon   i Luft " becomes "radon i luft".
QString normalizeMbidName(const QString& text) {
    thread_local const QRegularExpression spaces(QStringLiteral(R"(\s+)"));
    return text.trimmed().toLower().replace(spaces, QStringLiteral(" "));
}

// Every part but the title is left out, together with its heading, when it is blank, so the note
// has no empty sections.
QString mbidSuggestedNote(const MbidCriterionFacts& criterion) {
    QString note = QStringLiteral("Miljöbyggnad iDrift 2.0: ") + criterion.title;
    QStringList place;
    for (const QString& part : {criterion.area.trimmed(), criterion.indicator.trimmed()})
        if (!part.isEmpty())
            place.append(part);
    if (!place.isEmpty())
        note += QStringLiteral(" (") + place.join(QStringLiteral(" • ")) + QLatin1Char(')');
    QStringList weight;
    // One point and the level "Valfri" give the line "1p • Valfri"; with 0 points only the level
    // is shown.
    if (criterion.points >= 1)
        weight.append(QString::number(criterion.points) + QLatin1Char('p'));
    if (!criterion.level.trimmed().isEmpty())
        weight.append(criterion.level.trimmed());
    if (!weight.isEmpty())
        note += QLatin1Char('\n') + weight.join(QStringLiteral(" • "));
    if (const QString symbol = criterion.symbol.trimmed(); !symbol.isEmpty())
        note += QStringLiteral("\nSymbol: ") + symbol;
    if (const QString requirement = criterion.requirement.trimmed(); !requirement.isEmpty())
        note += QStringLiteral("\n\nAtt göra:\n") + requirement;
    if (const QString evidence = criterion.evidence.trimmed(); !evidence.isEmpty())
        note += QStringLiteral("\n\nVerifikat (bevis):\n") + evidence;
    if (const QString id = criterion.id.trimmed(); !id.isEmpty())
        note += QStringLiteral("\n\nKriterie-ID: ") + id;
    return note;
}

} // namespace vemlok
