#pragma once

#include "core/error.h"
#include "presentation/features/compliance/compliance_entry.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vemlok {

// A value of an entry that this user and someone else both changed since the form showed it.
struct EntryFieldConflict final {
    QString key;                   // the entry's stored key
    nlohmann::ordered_json theirs; // null when absent
    nlohmann::ordered_json ours;
};

// Nothing was saved: someone else changed values that this user changed too.
class ComplianceEditConflict final : public Error {
public:
    explicit ComplianceEditConflict(QList<EntryFieldConflict> conflicts);
    const QList<EntryFieldConflict>& conflicts() const { return m_conflicts; }

private:
    QList<EntryFieldConflict> m_conflicts;
};

// One user's edit of an entry: the entry as the form showed it (none for a new one) and as the
// user saved it. A save puts only the values the user changed onto the latest stored copy, so
// that what others saved meanwhile stays.
class ComplianceEntryEdit final {
public:
    ComplianceEntryEdit(std::optional<ComplianceEntry> shown, ComplianceEntry saved);

    const std::optional<ComplianceEntry>& shown() const { return m_shown; }
    const ComplianceEntry& saved() const { return m_saved; }

    // Puts the edit over the stored entry with the same id, or at the end when there is none.
    // Throws ComplianceEditConflict, changing nothing, when the stored entry holds another value
    // than the form showed where the user changed it too (and not to that same value).
    void applyTo(QList<ComplianceEntry>& stored, const QString& fingerprint) const;
    // The same edit, taking the conflicting values as seen: the user's values then win.
    ComplianceEntryEdit overriding(const QList<EntryFieldConflict>& conflicts) const;
    // The same edit without the user's conflicting values: the others' values stay.
    ComplianceEntryEdit yielding(const QList<EntryFieldConflict>& conflicts) const;

private:
    std::optional<ComplianceEntry> m_shown;
    ComplianceEntry m_saved;
};

// The conflicts in words, one line per field of the form: "<field>: sparat av någon annan
// ”<their value>”, ditt ”<your value>”".
QString describeConflicts(const QList<EntryFieldConflict>& conflicts);

} // namespace vemlok
