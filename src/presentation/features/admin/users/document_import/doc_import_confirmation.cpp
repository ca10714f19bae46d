#include "presentation/features/admin/users/document_import/doc_import_confirmation.h"

#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "core/network/api_error.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "presentation/features/admin/compliance_category_labels.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/utils/failure_text.h"
#include "shared/services/commit/commit_tags.h"
#include "shared/services/commit/zevivo_vervice.h"
#include "shared/services/compliance/compliance_entry_format.h"
#include "shared/services/green_loan/green_loan_assessment.h"
#include "shared/services/property/property_inventory_store.h"

#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <set>

namespace vemlok::document_import {
namespace {

enum class ComplianceOutcome { Created, Updated, Skipped };

QString orDefault(const QString& text, const char* fallback) {
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

QString newEntryId(const EditablePreviewRecord& record) {
    return QStringLiteral("docimport_%1_%2")
        .arg(Timestamp::now().millisecondsSinceEpoch())
        .arg(fnv1a(record.fingerprint));
}

// The tag of every journal entry a document import makes.
const QString importTag = QStringLiteral("kontrollpunkt");

// What a check kept by hand keeps of its own when an import updates it: the user chose these.
const std::set<std::string> keptOfManualCheck{"title",       "regulation", "dataSource",
                                              "warningDays", "repeatable", "notes"};

QString trimmedLower(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? asString(*found).trimmed().toLower() : QString();
}

// The import's values on a check of the same category that was not made by an import: what the
// document says replaces what it knows, the rest of the check stays.
Json updatedManualCheck(Json check, const Json& imported) {
    for (const auto& [key, value] : imported.items()) {
        if (!value.is_null() && !keptOfManualCheck.contains(key))
            check[key] = value;
    }
    return check;
}

QStringList journalTags(const EditablePreviewRecord& record,
                        const std::optional<CommitCategoryInfo>& category) {
    QStringList tags{importTag, sanitizeTag(orDefault(record.documentType, "Dokument"))};
    if (!record.inspectionResult.isEmpty())
        tags += sanitizeTag(record.inspectionResult);
    if (record.categoryId)
        tags += QStringLiteral("compliance");
    if (category)
        tags += {QStringLiteral("quick_command"), QStringLiteral("category:") + category->id};
    return normalizeCommitTags(tags);
}

std::optional<int> firstYear(const QString& text) {
    static const QRegularExpression year(QStringLiteral("(19|20)[0-9]{2}"));
    const QRegularExpressionMatch match = year.match(text);
    return match.hasMatch() ? std::optional(match.captured(0).toInt()) : std::nullopt;
}

std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// The green-loan object of an energy declaration, adding its value lines to the notes; none
// without an energy class and a primary energy.
std::optional<Json> greenLoanOf(const EditablePreviewRecord& record, QStringList& notes) {
    GreenLoanInputs inputs{.buildingCategory = nonEmpty(record.buildingCategory),
                           .constructionYear = firstYear(record.constructionYear),
                           .energyClass = normalizeEnergyClass(
                               record.energyClass.isEmpty() ? record.inspectionResult : record.energyClass),
                           .primaryEnergy = parseLeadingNumber(record.primaryEnergy),
                           .referenceEnergy = parseLeadingNumber(record.referenceEnergy),
                           .atemp = parseLeadingNumber(record.atemp)};
    if (!inputs.energyClass && !inputs.primaryEnergy)
        return std::nullopt;
    const GreenLoanAssessment assessment = assessGreenLoan(inputs);
    for (const QString& line : assessment.valueLines()) {
        if (!notes.contains(line))
            notes += line;
    }
    Json greenLoan = assessment.toJson();
    greenLoan["pdfRead"] = true;
    greenLoan["pdfReadVersion"] = 2;
    return greenLoan;
}

// How often a check recurs, and how many days before it is due it warns.
struct CheckSchedule final {
    int cycleDays = 365;
    int warningDays = 90;
};

// The category of a record's own kind: the chosen one when it fits the record, else the built-in
// one the import would have chosen for a document that begins with this record. The order of the
// records then decides nothing.
std::optional<CommitCategoryInfo> categoryOfKind(const EditablePreviewRecord& record,
                                                 const std::optional<CommitCategoryInfo>& chosen) {
    if (auto fitting = categoryForRecord(record, chosen))
        return fitting;
    for (const CommitCategoryInfo& category : getBuiltInCommitCategories()) {
        if (category.id == record.categoryId)
            return category;
    }
    return std::nullopt;
}

// A number of days a check holds of its own, within the longest interval.
std::optional<int> ownDays(const Json* check, const char* key) {
    if (!check)
        return std::nullopt;
    const auto found = check->find(key);
    if (found == check->end())
        return std::nullopt;
    const std::optional<qint64> days = parsePositiveIntValue(*found);
    return days && *days <= longestIntervalDays ? std::optional(int(*days)) : std::nullopt;
}

// What the document states; else what the check has, which its user may have set; else, for a new
// check, what its kind gives.
CheckSchedule scheduleOf(const EditablePreviewRecord& record, const Json* check,
                         const std::optional<CommitCategoryInfo>& kind) {
    const int kindCycle = kind && kind->intervalDays >= 1
                              ? kind->intervalDays
                              : importCategoryDefaultInterval(*record.categoryId).value_or(365);
    const int kindWarning = kind && kind->warningDays ? *kind->warningDays : 90;
    return {.cycleDays = EditablePreviewRecord::parseIntervalToDays(record.interval)
                             .value_or(ownDays(check, "cycleDays").value_or(kindCycle)),
            .warningDays = ownDays(check, "warningDays").value_or(kindWarning)};
}

bool isEnergyCategory(const QString& categoryId) {
    return categoryId == QLatin1String("energideklaration") || categoryId == QLatin1String("energi");
}

// What the record's result says. An energy declaration's result may be its energy class, which
// no declaration passes or fails.
InspectionVerdict verdictOf(const EditablePreviewRecord& record) {
    if (isEnergyCategory(*record.categoryId) && normalizeEnergyClass(record.inspectionResult))
        return InspectionVerdict::NotStated;
    return readInspectionResult(record.inspectionResult);
}

// The line an inspection that did not pass puts on its check, in the document's words.
QString notPassedNote(const EditablePreviewRecord& record, InspectionVerdict verdict) {
    const QString result = collapsedAndCut(record.inspectionResult, 500);
    const QString date = record.inspectionDate.trimmed();
    const QString what = verdict == InspectionVerdict::Failed ? QStringLiteral("ej godkänd")
                                                              : QStringLiteral("ej bekräftad som godkänd");
    return (date.isEmpty() ? QStringLiteral("Kontroll %1: ").arg(what)
                           : QStringLiteral("Kontroll %1 %2: ").arg(date, what)) +
           result;
}

// The due date of a check that an inspection did not pass: today, or the earlier date it was
// already due.
Timestamp dueNow(const Json* check) {
    const Timestamp today = dateOnly(Timestamp::now());
    if (!check)
        return today;
    const auto found = check->find("nextDue");
    const std::optional<Timestamp> due = found != check->end() && found->is_string()
                                             ? Timestamp::parse(asString(*found).trimmed())
                                             : std::nullopt;
    return due && *due < today ? *due : today;
}

// The check as it was, due now, with the reason first among its notes (once, however often it is
// imported).
Json notPassedCheck(Json check, const QString& note) {
    check["nextDue"] = dueNow(&check).toIso8601().toStdString();
    const auto found = check.find("notes");
    QString notes;
    if (found != check.end() && !found->is_null())
        notes = found->is_string() ? asString(*found) : QString::fromUtf8(dumpJson(*found));
    if (!notes.split(QLatin1Char('\n')).contains(note))
        check["notes"] = (notes.trimmed().isEmpty() ? note : note + QLatin1Char('\n') + notes).toStdString();
    return check;
}

// A check without end date ("gäller tills vidare") keeps it unless the document states one.
std::optional<Timestamp> permanentDueOf(const Json* check) {
    if (!check)
        return std::nullopt;
    const auto found = check->find("nextDue");
    if (found == check->end() || !found->is_string())
        return std::nullopt;
    const std::optional<Timestamp> due = Timestamp::parse(asString(*found).trimmed());
    return due && isPermanentDate(*due) ? due : std::nullopt;
}

// What a row of the document says and where it goes, without what tells the records apart.
EditablePreviewRecord rowContent(EditablePreviewRecord record) {
    record.reviewId = 0;
    record.fingerprint.clear();
    record.journalEntryId.reset();
    record.matchConfidence = MatchConfidence::None;
    record.teaches = Teaches::Nothing;
    record.propertyName.reset();
    return record;
}

// One run of a confirmation: the fixed inputs and the latest copy of every record it wrote.
class ConfirmationRun {
public:
    ConfirmationRun(ConfirmationInputs inputs, ConfirmationServices services)
        : m_inputs(std::move(inputs))
        , m_commits(std::move(services.commits))
        , m_journal(std::move(services.journal))
        , m_inventory(std::move(services.inventory)) {}

    Task<ConfirmationResult> run() {
        ConfirmationResult result;
        if (!mayImportDocuments(m_inputs.access, m_inputs.companyId)) {
            result.failure = refusedImportText();
            result.remaining = m_inputs.records;
            result.counts.left = int(result.remaining.size());
            co_return result;
        }
        assignJournalEntryIds(m_inputs.records);
        QList<bool> imported(m_inputs.records.size(), false);
        // The rows this run went through, by what they say, and whether each was imported.
        QList<std::pair<EditablePreviewRecord, bool>> rowsDone;
        for (qsizetype index = 0; index < m_inputs.records.size(); ++index) {
            const EditablePreviewRecord& record = m_inputs.records[index];
            if (!matchesDocImportSelection(record, m_inputs.selection) ||
                !isCompanyProperty(*record.propertyId))
                continue;
            // A row the document repeats is the same inspection: it shares the first one's entries.
            const EditablePreviewRecord row = rowContent(record);
            const auto repeated = std::find_if(rowsDone.cbegin(), rowsDone.cend(),
                                               [&row](const auto& done) { return done.first == row; });
            if (repeated != rowsDone.cend()) {
                if (repeated->second) {
                    imported[index] = true;
                    result.imported += record;
                    ++result.counts.alreadyJournaled;
                }
                continue;
            }
            const std::optional<Timestamp> date = parseFlexibleDate(record.inspectionDate);
            QString commitId;
            try {
                auto journaling = journalEntryOf(record, date, result.counts);
                commitId = co_await std::move(journaling);
            } catch (const std::exception&) {
                const QString name =
                    record.name.isEmpty() ? QStringLiteral("Post %1").arg(index + 1) : record.name;
                result.failure =
                    QStringLiteral("Importen misslyckades vid post %1 (%2): ").arg(index + 1).arg(name) +
                    importFailureDetail(std::current_exception());
                break;
            }
            bool complete = true;
            if (m_inputs.mode != DocComplianceImportMode::Disabled && record.categoryId) {
                auto adding = addComplianceEntry(record, date, commitId, result.counts);
                complete = co_await std::move(adding);
            }
            // A record whose compliance entry failed stays under review for another try; its
            // journal entry is then found and not made again.
            if (complete) {
                imported[index] = true;
                result.imported += record;
            }
            rowsDone.append({row, complete});
        }
        for (qsizetype index = 0; index < m_inputs.records.size(); ++index) {
            if (!imported[index])
                result.remaining += m_inputs.records[index];
        }
        result.counts.left = int(result.remaining.size());
        co_return result;
    }

private:
    bool isCompanyProperty(const QString& fingerprint) const {
        return std::any_of(m_inputs.companyProperties.begin(), m_inputs.companyProperties.end(),
                           [&](const PropertyWebsiteRecord& p) { return p.fingerprint == fingerprint; });
    }

    // The id of the record's journal entry: the one an earlier import of the same record made (same
    // property, title and text, or the id the record keeps), else a new one under the record's id.
    // Records of this run that read alike but differ in what the entry does not show (their kind of
    // check, their values) each get their entry.
    Task<QString> journalEntryOf(EditablePreviewRecord record, std::optional<Timestamp> date,
                                 ImportCounts& counts) {
        const QString propertyId = *record.propertyId;
        const auto category = categoryForRecord(record, m_inputs.category);
        const QString actionType =
            category ? category->actionType : orDefault(record.inspectionResult, "Kontroll");
        const QString title =
            collapsedAndCut(category ? category->title : orDefault(record.documentType, "Dokument"), 200);
        const QString transcript = docImportTranscript(record);
        if (!m_journals.contains(propertyId)) {
            auto loading = m_journal->byProperty(UniqueId(propertyId), UniqueId(m_inputs.companyId));
            m_journals.insert(propertyId, co_await std::move(loading));
        }
        for (const Commit& entry : m_journals.value(propertyId)) {
            const bool sameImport = entry.component == title && entry.transcript == transcript &&
                                    entry.tags.value_or(QStringList()).contains(importTag);
            if (sameImport || entry.id.value() == record.journalEntryId) {
                ++counts.alreadyJournaled;
                co_return entry.id.value();
            }
        }
        auto publishing = m_commits->publishManual(
            m_inputs.companyId, propertyId, transcript, collapsedAndCut(actionType, 120), date, title,
            m_inputs.userId, date ? std::optional(CommitDateContext::performed) : std::nullopt,
            journalTags(record, category), std::nullopt, record.journalEntryId);
        const Commit made = co_await std::move(publishing);
        ++counts.entries;
        co_return made.id.value();
    }

    // A failure is logged and counted; the journal entry stays. False when it failed.
    Task<bool> addComplianceEntry(EditablePreviewRecord record, std::optional<Timestamp> date,
                                  QString commitId, ImportCounts& counts) {
        try {
            auto creating = createComplianceEntry(record, date, commitId);
            switch (co_await std::move(creating)) {
            case ComplianceOutcome::Created:
                ++counts.created;
                break;
            case ComplianceOutcome::Updated:
                ++counts.updated;
                break;
            case ComplianceOutcome::Skipped:
                ++counts.skipped;
                break;
            }
            co_return true;
        } catch (const std::exception& error) {
            ++counts.failed;
            logNamed(QStringLiteral("DocumentImport"),
                     QStringLiteral("Compliance entry failed error=") + QString::fromUtf8(error.what()));
        }
        co_return false;
    }

    Task<ComplianceOutcome> createComplianceEntry(EditablePreviewRecord record, std::optional<Timestamp> date,
                                                  QString commitId) {
        const auto target =
            std::find_if(m_inputs.companyProperties.begin(), m_inputs.companyProperties.end(),
                         [&](const PropertyWebsiteRecord& p) { return p.fingerprint == *record.propertyId; });
        if (target == m_inputs.companyProperties.end())
            co_return ComplianceOutcome::Skipped;

        const auto category = categoryForRecord(record, m_inputs.category);
        const auto kind = categoryOfKind(record, m_inputs.category);
        const QString categoryId = *record.categoryId;
        const QString title = category ? category->title : complianceCategoryLabel(categoryId);
        const std::optional<QString> scopeKey =
            m_inputs.separateEntries ? importScopeKey(record) : std::nullopt;
        const QString uniqueKey =
            docImportComplianceUniqueKey(categoryId, orDefault(record.documentType, "Dokument"), scopeKey);
        // Only a result that says passed marks the check done; any other leaves it due now and says
        // why on it. A document without a result is taken at its dates.
        const InspectionVerdict verdict = verdictOf(record);
        const std::optional<QString> notPassed =
            verdict == InspectionVerdict::Failed || verdict == InspectionVerdict::Unclear
                ? std::optional(notPassedNote(record, verdict))
                : std::nullopt;
        QStringList notes;
        if (notPassed)
            notes += *notPassed;
        if (!record.documentType.isEmpty())
            notes += QStringLiteral("Dokumenttyp: ") + record.documentType;
        if (!record.inspectionResult.isEmpty())
            notes += QStringLiteral("Resultat: ") + record.inspectionResult;
        std::optional<Json> greenLoan;
        if (isEnergyCategory(categoryId))
            greenLoan = greenLoanOf(record, notes);
        // The entry the import makes, or writes over the existing check with.
        const auto entryOf = [&](const Json* check) {
            const CheckSchedule schedule = scheduleOf(record, check, kind);
            const std::optional<Timestamp> performed = notPassed ? std::nullopt : date;
            std::optional<Timestamp> nextDue;
            if (notPassed)
                nextDue = dueNow(nullptr);
            else if (!record.validUntil.isEmpty())
                nextDue = parseFlexibleDate(record.validUntil);
            else if (const auto permanent = permanentDueOf(check))
                nextDue = permanent;
            else if (performed)
                nextDue = *performed + std::chrono::hours(24) * schedule.cycleDays;
            Json entry = Json::object();
            entry["title"] = title.toStdString();
            if (category && category->regulation && !category->regulation->trimmed().isEmpty())
                entry["regulation"] = category->regulation->trimmed().toStdString();
            entry["categoryId"] = categoryId.toStdString();
            entry["dataSource"] = "doc_import";
            entry["uniqueKey"] = uniqueKey.toStdString();
            if (scopeKey && !scopeKey->isEmpty())
                entry["scopeKey"] = scopeKey->toStdString();
            entry["lastPerformed"] = performed ? Json(performed->toIso8601().toStdString()) : Json(nullptr);
            if (nextDue)
                entry["nextDue"] = nextDue->toIso8601().toStdString();
            entry["cycleDays"] = schedule.cycleDays;
            entry["warningDays"] = schedule.warningDays;
            entry["repeatable"] = category ? category->repeatable : true;
            if (!notes.isEmpty())
                entry["notes"] = notes.join(QLatin1Char('\n')).toStdString();
            if (greenLoan)
                entry["greenLoan"] = *greenLoan;
            if (!notPassed && !commitId.trimmed().isEmpty())
                entry["taskWorkOrderCompletionCommitId"] = commitId.toStdString();
            if (performed)
                entry["taskWorkOrderCompletedAt"] = performed->toIso8601().toStdString();
            return entry;
        };

        // Applied to the record as the store holds it at the moment of writing, so that what others
        // saved since the review began stays; the review's copy stands in when the store has none.
        ComplianceOutcome outcome = ComplianceOutcome::Skipped;
        const auto change =
            [&](const std::optional<PropertyWebsiteRecord>& latest) -> std::optional<PropertyWebsiteRecord> {
            const PropertyWebsiteRecord& base = latest ? *latest : *target;
            Json payload = base.rawPayload ? *base.rawPayload : Json::object();
            Json entries = Json::array();
            if (const Json* stored = optionalArray(asObject(payload), "complianceEntries")) {
                for (const Json& element : *stored)
                    entries.push_back(asObject(element));
            }
            const auto existing = existingEntry(entries, categoryId, title, uniqueKey);
            if (existing == entries.end()) {
                Json entry = entryOf(nullptr);
                entry["id"] = newEntryId(record).toStdString();
                entries.push_back(std::move(entry));
                outcome = ComplianceOutcome::Created;
            } else {
                if (m_inputs.mode == DocComplianceImportMode::RegelcenterOnlyUpsertNewer) {
                    const std::optional<Timestamp> existingDate = existingComplianceEntryDate(*existing);
                    if (!date || (existingDate && !(*existingDate < *date))) {
                        outcome = ComplianceOutcome::Skipped;
                        return std::nullopt;
                    }
                }
                if (notPassed) {
                    *existing = notPassedCheck(*existing, *notPassed);
                } else {
                    Json entry = entryOf(&*existing);
                    const auto id = existing->find("id");
                    const QString existingId =
                        id != existing->end() && id->is_string() ? asString(*id).trimmed() : QString();
                    entry["id"] = (existingId.isEmpty() ? newEntryId(record) : existingId).toStdString();
                    *existing = trimmedLower(*existing, "dataSource") == QLatin1String("doc_import")
                                    ? entry
                                    : updatedManualCheck(*existing, entry);
                }
                outcome = ComplianceOutcome::Updated;
            }
            payload["complianceEntries"] = std::move(entries);
            return base.copyWith({.rawPayload = makeRawPayload(std::move(payload))});
        };
        auto updating = m_inventory->updateRecord(m_inputs.companyId, target->fingerprint, change);
        const std::optional<SavedPropertyRecord> saved = co_await std::move(updating);
        if (saved && saved->backendFailed)
            throw std::runtime_error("servern tog inte emot fastighetens kontrollpunkter");
        co_return outcome;
    }

    // The entry an import of this record updates: the one of an earlier import of the same document
    // kind, else (unless each document keeps its own entry) the check of the same category.
    Json::iterator existingEntry(Json& entries, const QString& categoryId, const QString& title,
                                 const QString& uniqueKey) const {
        const auto imported = std::find_if(entries.begin(), entries.end(), [&](const Json& element) {
            return matchesDocImportComplianceEntry(categoryId, element, title, uniqueKey);
        });
        if (imported != entries.end() || m_inputs.separateEntries)
            return imported;
        return std::find_if(entries.begin(), entries.end(), [&](const Json& element) {
            return trimmedLower(element, "categoryId") == categoryId.trimmed().toLower();
        });
    }

    ConfirmationInputs m_inputs;
    std::shared_ptr<ZevivoVervice> m_commits;
    std::shared_ptr<CommitRepository> m_journal;
    std::shared_ptr<PropertyInventoryStore> m_inventory;
    // The journal entries each property had before the run, read when the run first reaches it.
    QHash<QString, QList<Commit>> m_journals;
};

} // namespace

void assignJournalEntryIds(QList<EditablePreviewRecord>& records) {
    for (EditablePreviewRecord& record : records) {
        if (!record.journalEntryId)
            record.journalEntryId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
}

bool mayImportDocuments(const RbacContextPtr& access, const QString& companyId) {
    return access && mayChangeCompliance(*access, companyId);
}

QString refusedImportText() {
    return QStringLiteral(
        "Du har inte behörighet att skapa journal- eller Zezavovazar-poster för det här bolaget.");
}

Task<ConfirmationResult> confirmDocImport(ConfirmationInputs inputs, ConfirmationServices services) {
    ConfirmationRun run(std::move(inputs), std::move(services));
    co_return co_await run.run();
}

QString importFailureDetail(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        if (error.response()) {
            const Json& body = error.response()->data;
            if (body.is_object() && body.contains("error"))
                return body["error"].is_string() ? asString(body["error"])
                                                 : QString::fromUtf8(dumpJson(body["error"]));
            if (body.is_string())
                return asString(body);
            if (!body.is_null())
                return QString::fromUtf8(dumpJson(body));
        }
        return error.description();
    } catch (const std::exception& error) {
        return failureText(error);
    }
}

} // namespace vemlok::document_import
