#pragma once

#include "domain/entities/work_order.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/widgets/date_picker_options.h"
#include "presentation/widgets/snack_bar.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vemlok {

class ComplianceSaveStep;
class MbidCriteriaIndex;
class ProviderContainer;
template <typename T>
class Task;

// The next date of a check that holds until further notice.
Timestamp permanentNextDue();

// Complaint-like: a complaint category or a complaint title.
bool isNonRepeatableEntry(const ComplianceEntry& entry);
// The entry marked as performed on `performed`, with its next date by its cycle.
ComplianceEntry completedEntry(const ComplianceEntry& entry, Timestamp performed,
                               const MbidCriteriaIndex& criteria);
// Where the stored copy of `entry` sits: same id, same unique key, same complaint key (for a
// complaint), same title, category, programme and criterion; -1 when none.
qsizetype indexOfStoredEntry(const QList<ComplianceEntry>& stored, const ComplianceEntry& entry);
// Puts the completed entry over its stored copy (or at the end) and, for a complaint, completes
// the other follow-ups of the same complaint. A title without a complaint key has no siblings.
void applyCompletion(QList<ComplianceEntry>& stored, const ComplianceEntry& old,
                     const ComplianceEntry& completed);

// The order the entry of the record is linked to, as far as the entry tells: its id, and the
// record's company and property, which decide what the user may do with it.
WorkOrder linkedWorkOrder(const PropertyWebsiteRecord& record, const ComplianceEntry& entry);

// "compliance", then "component:", "reg:" and "source:" tags, each at most 50 characters.
QStringList composeComplianceTags(const ComplianceEntry& entry);
QString composeCommitTranscript(const PropertyWebsiteRecord& record, const ComplianceEntry& entry);

// "Kunde inte spara Zezavovazar: " and the failure: what a refused save of entries says.
QString savingFailedText(const std::exception& error);

// What the actions work with. The context is the screen: once it is gone, an action shows nothing
// but the failure of a write, which its window's snack bar host tells.
struct ComplianceActionEnv {
    using DatePicker = std::function<Task<std::optional<QDate>>(QWidget* context, DatePickerOptions options)>;

    ProviderContainer* container = nullptr;
    QPointer<QWidget> context;
    QPointer<SnackBarHost> host;
    std::shared_ptr<ComplianceSaveStep> saveStep;
    // The application's date picker unless a test scripts one.
    DatePicker pickDate;

    // Saves through the step given, else through a step of its own.
    static ComplianceActionEnv forScreen(ProviderContainer& container, QWidget* context,
                                         std::shared_ptr<ComplianceSaveStep> saveStep = nullptr);
    bool shown() const { return !context.isNull(); }
    void tell(const QString& message) const;
    // Tells also once the screen is gone.
    void report(const QString& message) const;
};

// Marks the entry as performed on a picked day, completes its linked work order when the user may
// change it, and makes a journal entry from it when the user may write one: the private customer,
// who does neither, still completes his own checks.
Task<void> completeEntry(ComplianceActionEnv env, PropertyWebsiteRecord record, ComplianceEntry entry);
// Sets the next date to a picked day; the linked work order gets the same due date. An open linked
// order that the user may not change refuses the whole action; a closed one keeps its date then.
Task<void> setNextDueDate(ComplianceActionEnv env, PropertyWebsiteRecord record, ComplianceEntry entry);
// Removes the entry with the id (and the same check) from the record, and the entry with that id
// from the company-wide record when that holds one.
Task<void> deleteEntry(ComplianceActionEnv env, PropertyWebsiteRecord record, QString entryId);
// Publishes a journal entry for the entry and links it back.
Task<void> createCommitFromEntry(ComplianceActionEnv env, PropertyWebsiteRecord record,
                                 ComplianceEntry entry);
// Shows the journal entry the entry is linked to.
Task<void> openCompletionCommit(ComplianceActionEnv env, PropertyWebsiteRecord record, ComplianceEntry entry);

} // namespace vemlok
