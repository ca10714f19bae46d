/*
 * Merges one user's edit of an entry into the latest stored copy, key by key over the entry's raw
 * JSON. Three versions meet in applyTo: what the form showed, what the user saved and what is
 * stored now; a key that both sides changed to different values ends in an exception. The caller
 * settles that with overriding or yielding, which give a new edit to apply or to show again, and
 * describeConflicts words the question.
 */
#include "presentation/features/compliance/compliance_entry_edit.h"

#include "presentation/features/admin/admin_dialogs.h"
#include "presentation/features/compliance/compliance_screen_rules.h"

#include <QSet>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// A missing key reads as null, so absent and null compare equal in the merge.
Json valueAt(const Json& raw, const QString& key) {
    const auto found = raw.find(key.toStdString());
    return found == raw.end() ? Json() : *found;
}

// For a new entry the base is an empty object, which makes each non-null value of it a change.
Json rawOf(const std::optional<ComplianceEntry>& entry) {
    return entry ? entry->toRaw() : Json::object();
}

// The keys whose values differ between the two entries.
QStringList changedKeys(const Json& before, const Json& after) {
    QStringList keys;
    // Both sides are walked because a value the user cleared may be present only in before.
    for (const Json* side : {&before, &after})
        for (const auto& [key, value] : side->items()) {
            const QString name = QString::fromStdString(key);
            if (!keys.contains(name) && valueAt(before, name) != valueAt(after, name))
                keys.append(name);
        }
    return keys;
}

void setValue(Json& raw, const QString& key, const Json& value) {
    // Null takes the key away, so clearing a field leaves nothing behind under its name.
    if (value.is_null())
        raw.erase(key.toStdString());
    else
        raw[key.toStdString()] = value;
}

QString fieldLabel(const QString& key) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("title"), QStringLiteral("Titel")},
        {QStringLiteral("regulation"), QStringLiteral("Lag/regelreferens")},
        {QStringLiteral("lastPerformed"), QStringLiteral("Senast utförd")},
        {QStringLiteral("nextDue"), QStringLiteral("Nästa åtgärd")},
        {QStringLiteral("warningDays"), QStringLiteral("Varning (dagar)")},
        {QStringLiteral("cycleDays"), QStringLiteral("Intervall (dagar)")},
        {QStringLiteral("sourceUrl"), QStringLiteral("Källa")},
        {QStringLiteral("notes"), QStringLiteral("Anteckning")},
        {QStringLiteral("taskWorkOrderAssigneeId"), QStringLiteral("Tilldela till")},
        {QStringLiteral("taskWorkOrderAssigneeName"), QStringLiteral("Tilldela till")},
        {QStringLiteral("linkedCommitId"), QStringLiteral("Kopplad commit")},
        {QStringLiteral("linkedCommitAt"), QStringLiteral("Kopplad commit")},
    };
    return labels.value(key, QStringLiteral("Övriga uppgifter"));
}

QString valueText(const QString& key, const Json& value) {
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty()))
        return QStringLiteral("(tomt)");
    if (!value.is_string())
        return QString::fromStdString(value.dump());
    const QString text = QString::fromStdString(value.get<std::string>());
    if (key == QLatin1String("lastPerformed") || key == QLatin1String("nextDue"))
        if (const auto time = Timestamp::parse(text))
            return complianceDate(*time);
    return text;
}

} // namespace

ComplianceEditConflict::ComplianceEditConflict(QList<EntryFieldConflict> conflicts)
    : Error(QStringLiteral("Någon annan har ändrat samma uppgifter sedan formuläret öppnades."))
    , m_conflicts(std::move(conflicts)) {}

ComplianceEntryEdit::ComplianceEntryEdit(std::optional<ComplianceEntry> shown, ComplianceEntry saved)
    : m_shown(std::move(shown))
    , m_saved(std::move(saved)) {}

void ComplianceEntryEdit::applyTo(QList<ComplianceEntry>& stored, const QString& fingerprint) const {
    const auto latest =
        std::ranges::find_if(stored, [&](const ComplianceEntry& e) { return e.id == m_saved.id; });
    // Without a stored copy there is nothing to merge with, so the whole entry goes in.
    if (latest == stored.end()) {
        stored.append(m_saved);
        return;
    }
    const Json shown = rawOf(m_shown);
    const Json saved = m_saved.toRaw();
    // Starting from the stored copy keeps the keys the user left alone as others saved them.
    Json result = latest->toRaw();
    QList<EntryFieldConflict> conflicts;
    for (const QString& key : changedKeys(shown, saved)) {
        const Json theirs = valueAt(result, key);
        const Json ours = valueAt(saved, key);
        // With 90 shown and 30 saved, a stored 90 or 30 is no conflict, while a stored 60 is one.
        if (theirs != valueAt(shown, key) && theirs != ours)
            conflicts.append({key, theirs, ours});
        setValue(result, key, ours);
    }
    // Thrown before the assignment below: the writes so far went to a local copy, so stored is
    // unchanged.
    if (!conflicts.isEmpty())
        throw ComplianceEditConflict(std::move(conflicts));
    *latest = ComplianceEntry::fromRaw(result, fingerprint);
}

// With their value as the shown one, the next applyTo sees no foreign change: 90 shown, 30 saved
// and 60 stored becomes 60 shown, and 30 is written. A value changed once more by then conflicts
// anew.
ComplianceEntryEdit ComplianceEntryEdit::overriding(const QList<EntryFieldConflict>& conflicts) const {
    Json shown = rawOf(m_shown);
    for (const EntryFieldConflict& conflict : conflicts)
        setValue(shown, conflict.key, conflict.theirs);
    return ComplianceEntryEdit(ComplianceEntry::fromRaw(shown, QString()), m_saved);
}

// Their value goes into both sides, so the key no longer counts as changed and applyTo leaves it
// alone.
ComplianceEntryEdit ComplianceEntryEdit::yielding(const QList<EntryFieldConflict>& conflicts) const {
    Json shown = rawOf(m_shown);
    Json saved = m_saved.toRaw();
    for (const EntryFieldConflict& conflict : conflicts) {
        setValue(shown, conflict.key, conflict.theirs);
        setValue(saved, conflict.key, conflict.theirs);
    }
    return ComplianceEntryEdit(ComplianceEntry::fromRaw(shown, QString()),
                               ComplianceEntry::fromRaw(saved, QString()));
}

QString describeConflicts(const QList<EntryFieldConflict>& conflicts) {
    QStringList lines;
    QSet<QString> told;
    for (const EntryFieldConflict& conflict : conflicts) {
        // Two stored keys of one field of the form (an assignee's id and name) make one line.
        const QString label = fieldLabel(conflict.key);
        if (told.contains(label))
            continue;
        told.insert(label);
        // An id says little to the user, so the name's values are shown for it when the name
        // conflicts too; else shownOf falls back to the id.
        const QString key = conflict.key == QLatin1String("taskWorkOrderAssigneeId")
                                ? QStringLiteral("taskWorkOrderAssigneeName")
                                : conflict.key;
        const auto shownOf = [&](bool theirs) {
            for (const EntryFieldConflict& other : conflicts)
                if (other.key == key)
                    return valueText(key, theirs ? other.theirs : other.ours);
            return valueText(conflict.key, theirs ? conflict.theirs : conflict.ours);
        };
        lines.append(conflictLine(label, shownOf(true), shownOf(false)));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace vemlok
