/*
 * Works out what the manual entry form shows and which text, title and tags come from its input.
 * The chosen category drives the switches, point levels and detail lines, while the note is the
 * source of both the entry text and the compliance title. The category list is narrowed by a
 * search text and arranged by group. No state is kept between calls, so results depend on the
 * arguments and no call has to come before another. Missing input mostly gives an empty optional
 * or a fallback.
 */
#include "presentation/features/commit_voice/manual_entry_rules.h"

#include "shared/services/auth/user_records.h"

#include <QHash>

#include <nlohmann/json.hpp>

namespace vemlok {

// Days from the last check to the next: 1 March to 31 March gives 30. A missing date, the same day
// twice or a next date before the last gives none, so a returned interval is at least 1.
std::optional<int> selectedIntervalDays(const std::optional<QDate>& lastDone,
                                        const std::optional<QDate>& nextDue) {
    if (!lastDone || !nextDue)
        return std::nullopt;
    const qint64 days = lastDone->daysTo(*nextDue);
    if (days < 1)
        return std::nullopt;
    return static_cast<int>(days);
}

// Text of a JSON value, trimmed. A missing value, JSON null or blank text gives none. Values that
// are not strings are written out as JSON, so the number 42 becomes "42".
std::optional<QString> stringOrNull(const nlohmann::ordered_json* value) {
    if (!value || value->is_null())
        return std::nullopt;
    QString text;
    if (value->is_string())
        text = QString::fromStdString(value->get<std::string>());
    else
        text = QString::fromStdString(value->dump());
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The first usable value wins: marketObjectId, then marketObjectNumber, then the first alias. The
// payload must be an object before its keys are looked up.
std::optional<QString> recordUnitValue(const PropertyWebsiteRecord& record) {
    if (record.rawPayload && record.rawPayload->is_object()) {
        for (const char* key : {"marketObjectId", "marketObjectNumber"}) {
            const auto found = record.rawPayload->find(key);
            // A key that is present but null or blank does not end the search; the next key is
            // tried.
            if (found != record.rawPayload->end())
                if (auto text = stringOrNull(&*found))
                    return text;
        }
    }
    if (!record.aliases.isEmpty())
        return record.aliases.first();
    return std::nullopt;
}

std::optional<PropertyWebsiteRecord> findRecordByFingerprint(const QList<PropertyWebsiteRecord>& records,
                                                             const QString& fingerprint) {
    // Without this, an empty fingerprint would match a record whose own fingerprint is empty.
    if (fingerprint.isEmpty())
        return std::nullopt;
    for (const PropertyWebsiteRecord& record : records)
        if (record.fingerprint == fingerprint)
            return record;
    return std::nullopt;
}

QString userDisplayName(const AuthUserRecord& user) {
    if (user.displayName() && !user.displayName()->isEmpty())
        return *user.displayName();
    return user.email();
}

// Takes the first sentence or line of the note as title: "Pump bytt. Filter rent" gives "Pump
// bytt".
QString deriveComplianceTitle(const QString& note) {
    const QString fallback = QStringLiteral("Observation");
    QString text = note.trimmed();
    if (text.isEmpty())
        return fallback;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('.') ||
            c == QLatin1Char('!') || c == QLatin1Char('?')) {
            text.truncate(i);
            break;
        }
    }
    // Up to 60 characters stay whole. Longer text keeps at most 57, loses trailing spaces so that
    // none stands before the ellipsis, and ends at 58 or fewer.
    if (text.size() > 60) {
        text.truncate(57);
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        text += QStringLiteral("…");
    }
    // A note that starts with an end mark, such as "!", is cut to nothing above and gets the
    // fallback too.
    return text.isEmpty() ? fallback : text;
}

QString manualEntryText(const QString& note, const QList<AttachmentSectionItem>& attachments) {
    // The typed note is guarded before the attachments are added, so the guard sees only what the
    // user wrote.
    return composeNoteWithAttachments(guardTypedSectionHeaders(note), attachments);
}

QStringList composeCommitTags(const std::optional<CommitCategory>& category) {
    QStringList tags{QStringLiteral("manual")};
    if (category) {
        tags.append(QStringLiteral("category:") + category->id);
        tags.append(category->tags);
    }
    return tags;
}

bool isMiljobyggnadCategory(const CommitCategory& category) {
    return category.programId && category.programId->trimmed().toLower() == QLatin1String("miljobyggnad");
}

ManualEntryFlags manualEntryFlags(const std::optional<CommitCategory>& category,
                                  const std::optional<QString>& lockedPropertyId, bool regelcenterSwitch) {
    ManualEntryFlags flags;
    // No category counts as repeatable and not required, which makes the compliance entry
    // optional.
    flags.repeatable = category ? category->repeatable : true;
    flags.requiresRegelcenter = category ? category->requiresRegelcenter : false;
    // Three cases follow from this: required, optional, and neither, which is a category that is
    // not repeatable. The last two flags and the switch texts below depend on the case.
    flags.optionalRegelcenter = flags.repeatable && !flags.requiresRegelcenter;
    flags.locked = lockedPropertyId && !lockedPropertyId->trimmed().isEmpty();
    flags.showExtraProperties = !flags.locked && !(category && category->companyScope);
    // Hidden when required, shown with the switch on when optional, and shown regardless of the
    // switch in the remaining case.
    flags.showAssignee = !flags.requiresRegelcenter && (!flags.optionalRegelcenter || regelcenterSwitch);
    flags.showUpdateExisting = !flags.optionalRegelcenter || regelcenterSwitch;
    // The user's switch counts only in the optional case; otherwise it shows as on.
    flags.switchChecked = flags.optionalRegelcenter ? regelcenterSwitch : true;
    if (flags.requiresRegelcenter) {
        flags.switchTitle = QStringLiteral("Zezavovazar (krävs för poäng)");
        flags.switchSubtitle = QStringLiteral("Sparas i Zezavovazar och räknas en gång per byggnad");
    } else if (flags.optionalRegelcenter) {
        flags.switchTitle = QStringLiteral("Spara även i Zezavovazar");
        flags.switchSubtitle = QStringLiteral("Skapar en compliance-post med samma text");
    } else {
        flags.switchTitle = QStringLiteral("Zezavovazar (krävs för klagomål)");
        flags.switchSubtitle = QStringLiteral("Visas i Zezavovazar tills arbetsuppgiften är klar");
    }
    return flags;
}

QList<int> pointLevels(const CommitCategory& category) {
    QList<int> levels;
    // A maximum of 3 gives 1, 2, 3. A maximum of 1 or none gives an empty list, as there is
    // nothing to choose between.
    if (category.maxPoints.value_or(0) >= 2)
        for (int level = 1; level <= *category.maxPoints; ++level)
            levels.append(level);
    return levels;
}

// The user's choice goes before the category's own points, and 1 stands in when neither is set.
// The choice is not checked against the maximum here.
int shownPoints(const CommitCategory& category, const std::optional<int>& selectedPoints) {
    if (selectedPoints)
        return *selectedPoints;
    return category.points.value_or(1);
}

QString pointsHelpText(int maxPoints) {
    return QStringLiteral("Kriteriet kan ge 1–%1 poäng. Välj vilken nivå som är uppfylld.").arg(maxPoints);
}

std::optional<QString> formIntervalLine(const std::optional<QDate>& lastDone,
                                        const std::optional<QDate>& nextDue) {
    const std::optional<int> days = selectedIntervalDays(lastDone, nextDue);
    if (!days)
        return std::nullopt;
    return QStringLiteral("Standardpåminnelse: var %1 dag.").arg(*days);
}

QString detailScopeLine(const CommitCategory& category) {
    return category.companyScope ? QStringLiteral("Omfattning: hela företaget")
                                 : QStringLiteral("Omfattning: vald fastighet");
}

QString detailReminderLine(const CommitCategory& category) {
    // The ending depends on the count: 1 gives "var 1 dag", 30 gives "var 30 dagar".
    return QStringLiteral("Standardpåminnelse: var %1 dag%2")
        .arg(category.intervalDays)
        .arg(category.intervalDays == 1 ? QString() : QStringLiteral("ar"));
}

QString detailWarningLine(const CommitCategory& category) {
    return QStringLiteral("Varning inom %1 dagar").arg(category.warningDays());
}

namespace {

// The query must already be trimmed and in lower case, since only the category's text is lowered
// here. An empty query matches every category.
bool matchesLowerQuery(const CommitCategory& category, const QString& query) {
    if (query.isEmpty())
        return true;
    const QString haystack = (category.title + QLatin1Char(' ') + category.actionType + QLatin1Char(' ') +
                              category.tags.join(QLatin1Char(' ')))
                                 .toLower();
    return haystack.contains(query);
}

} // namespace

bool categoryMatchesQuery(const CommitCategory& category, const QString& searchText) {
    return matchesLowerQuery(category, searchText.trimmed().toLower());
}

// Sections follow the order of the groups and of the ids within them. A category listed in two
// groups appears in both, and one listed in none is left out.
QList<CategorySection> visibleCategorySections(const QList<CommitCategory>& categories,
                                               const QList<CategoryGroup>& groups,
                                               const QString& searchText) {
    const QString query = searchText.trimmed().toLower();
    // Points into the caller's list, which stays unchanged while the map is in use.
    QHash<QString, const CommitCategory*> byId;
    byId.reserve(categories.size());
    for (const CommitCategory& category : categories)
        if (!byId.contains(category.id))
            byId.insert(category.id, &category);
    // Remembers each result, so a category found in several groups is compared with the query
    // once.
    QHash<const CommitCategory*, bool> matched;
    QList<CategorySection> sections;
    for (const CategoryGroup& group : groups) {
        CategorySection section{group, {}};
        for (const QString& id : group.categoryIds) {
            const auto found = byId.constFind(id);
            // A group may name an id that the list does not have; it is skipped.
            if (found == byId.cend())
                continue;
            auto known = matched.constFind(*found);
            if (known == matched.cend())
                known = matched.insert(*found, matchesLowerQuery(**found, query));
            if (*known)
                section.categories.append(**found);
        }
        if (!section.categories.isEmpty())
            sections.append(std::move(section));
    }
    return sections;
}

} // namespace vemlok
