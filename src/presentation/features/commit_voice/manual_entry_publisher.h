#pragma once

#include "core/providers/provider.h"
#include "core/time/timestamp.h"
#include "domain/entities/commit.h"
#include "shared/services/auth/user_records.h"
#include "shared/services/commit/commit_categories.h"
#include "shared/services/property/property_models.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vemlok {

class Clock;
class CommitAttachmentStore;
class ComplianceEntryService;
class PropertyInventoryStore;
class ZevivoVervice;
template <typename T>
class Task;

// A file or photo that goes with an entry: picked from disk (a local path), or already on the
// backend (an address and a media type).
struct CommitAttachment final {
    QString name;
    std::optional<QString> localPath;
    std::optional<QString> urlPath;
    std::optional<QString> contentType;

    bool operator==(const CommitAttachment&) const = default;
};

// What the entry form holds at the press of "Publicera".
struct ManualEntryDraft final {
    QString propertyText;
    QString unitText;
    QString note;
    std::optional<QString> selectedCategoryId;
    // The category with the selected id, when the current list has it.
    std::optional<CommitCategory> category;
    QString customTitle;
    QList<PropertyWebsiteRecord> availableRecords;
    std::optional<PropertyWebsiteRecord> selectedRecord;
    QList<PropertyWebsiteRecord> extraProperties;
    bool regelcenterSwitch = false;
    bool updateExisting = false;
    std::optional<int> selectedPoints;
    std::optional<QDate> lastDone;
    std::optional<QDate> nextDue;
    // Given only to the checks of properties whose orders the user could see and complete.
    std::optional<AuthUserRecord> assignee;
    QList<CommitAttachment> attachments;
    // The signed-in user; none without a session.
    std::optional<QString> userId;
    // The company of the main property; extra properties of other companies are filed in their own.
    QString companyId;
};

// One compliance entry that publishing asks for, for one property (or the company-wide record).
struct RegelcenterEntryRequest final {
    QList<PropertyWebsiteRecord> availableRecords;
    QString companyId;
    bool enabled = false;
    bool isVoice = false;
    QString note;
    QString propertyId;
    bool repeatable = true;
    std::optional<PropertyWebsiteRecord> selectedRecord;
    std::optional<QString> manualTitle;
    std::optional<QString> regulation;
    std::optional<int> warningDays;
    std::optional<QString> categoryId;
    std::optional<QString> uniqueKey;
    std::optional<int> points;
    std::optional<QString> programId;
    std::optional<QString> criterionId;
    std::optional<int> cycleDaysOverride;
    std::optional<Timestamp> lastPerformed;
    std::optional<Timestamp> nextDue;
    std::optional<QString> taskAssigneeId;
    std::optional<QString> taskAssigneeName;
    std::optional<QString> linkedCommitId;
    std::optional<Timestamp> linkedCommitAt;
    bool updateExisting = false;
};

// What publishing asks of the screen that started it. Clearing happens only while the screen is
// shown; the rest runs to its end also when the screen was left once the entry is stored, and its
// outcome is still told.
struct ManualEntryPublisherHooks final {
    std::function<bool()> isShown;
    // A snack bar of 4 seconds: on the screen, or where the user is after leaving it.
    std::function<void(const QString&)> showMessage;
    // Records the property (and unit) as the session's selection.
    std::function<Task<void>(QString propertyId, std::optional<QString> unitId)> sync;
    // The visible property list has to be read again.
    std::function<void()> inventoryChanged;
    // The entry is stored: the lists that show entries are refreshed and it is remembered as the user's.
    std::function<void(const Commit&)> commitStored;
    // Empties the parts of the form that belong to one entry.
    std::function<Task<void>()> clearForm;
    // Publishing started or ended.
    std::function<void(bool running)> runningChanged;
    // The step a running publish is at, in words for the user.
    std::function<void(const QString& step)> progress;
};

// What a publish that has not stored all its entries yet holds for the next press: the files it
// uploaded, by company, local path and name, so that they are not sent again, and the entries it
// stored, by their content, so that a press after a failed company does not store the others twice.
// An entry whose outcome is not known keeps its identity in the commit service, for that content only.
// Belongs to the signed-in user, not to a form: the note outlives the form, and so does this; sign-out
// ends both.
struct UnfinishedManualEntry final {
    QHash<QString, CommitAttachment> uploaded;
    QHash<QString, Commit> published;
};

extern const Provider<std::shared_ptr<UnfinishedManualEntry>> unfinishedManualEntryProvider;

// The services publishing works with.
struct ManualEntryServices final {
    std::shared_ptr<ZevivoVervice> commits;
    std::shared_ptr<CommitAttachmentStore> attachments;
    std::shared_ptr<ComplianceEntryService> compliance;
    std::shared_ptr<PropertyInventoryStore> inventory;
    // The complete visible property list (every company in scope), once it has loaded.
    std::function<Task<QList<PropertyWebsiteRecord>>()> visibleRecords;
    Clock* clock = nullptr;
    // What an earlier press left; a publisher of its own when none is given.
    std::shared_ptr<UnfinishedManualEntry> unfinished;
};

// The press of "Publicera": checks the draft, uploads its files, stores the entry and adds one
// compliance entry per property it concerns. Properties of several companies give one entry per
// company, filed in that company with its own uploads, and each check links its company's entry.
// Kept alive by a running publish.
class ManualEntryPublisher final : public std::enable_shared_from_this<ManualEntryPublisher> {
public:
    ManualEntryPublisher(ManualEntryServices services, ManualEntryPublisherHooks hooks);

    bool isRunning() const { return m_running; }

    // Never fails; outcomes are messages. A press while a publish runs is ignored. A press after one
    // whose outcome is not known, with the same entry, is that entry again; another entry is its own.
    Task<void> publish(ManualEntryDraft draft);
    // True when the compliance entry was saved or none was needed.
    Task<bool> addRegelcenterEntry(RegelcenterEntryRequest request);
    // The attachments with every local file uploaded for the company (one at a time); the first failure
    // fails it. A file uploaded for the company by an earlier press whose entry was not stored is not
    // sent again.
    Task<QList<CommitAttachment>> uploadAttachments(QString companyId, QList<CommitAttachment> attachments);
    // The company's company-wide record: the visible one, else the stored one, else a new one saved
    // for the company. None for an empty company id.
    Task<std::optional<PropertyWebsiteRecord>>
    ensureCompanyRegelcenterRecord(QString companyId, QList<PropertyWebsiteRecord> visibleRecords);

private:
    Timestamp now() const;
    Task<void> run(ManualEntryDraft draft);
    Task<std::optional<PropertyWebsiteRecord>> visibleRecord(QString fingerprint);
    Task<std::optional<PropertyWebsiteRecord>> storedRecord(QString companyId, QString fingerprint);
    // Saves the new record unless the company holds its fingerprint by now: the record it holds then,
    // else the new one.
    Task<PropertyWebsiteRecord> saveNewRecord(QString companyId, PropertyWebsiteRecord record);
    void say(const QString& message) const;
    void tellProgress(const QString& step) const;
    bool shown() const;

    ManualEntryServices m_services;
    ManualEntryPublisherHooks m_hooks;
    bool m_running = false;
};

// The record that publishing makes for a property id that matches no known record.
PropertyWebsiteRecord makeManualPlaceholderRecord(const QString& companyId, const QString& propertyId,
                                                  Timestamp now);
// The record that holds a company's company-wide checks.
PropertyWebsiteRecord makeCompanyRegelcenterRecord(const QString& companyId, Timestamp now);

} // namespace vemlok
