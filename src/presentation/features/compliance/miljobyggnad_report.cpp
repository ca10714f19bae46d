#include "presentation/features/compliance/miljobyggnad_report.h"

#include "core/async/task.h"
#include "domain/entities/commit.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/features/compliance/miljobyggnad_rules.h"

namespace vemlok {

std::optional<QString> transcriptSummary(const std::optional<QString>& text) {
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QStringList kept;
    for (const QString& line : trimmed.split(QLatin1Char('\n'))) {
        if (line.trimmed() == u"Bilagor:")
            break;
        kept.append(line);
    }
    const QString body = kept.join(QLatin1Char('\n')).trimmed();
    if (body.isEmpty())
        return std::nullopt;
    if (body.size() <= 600)
        return body;
    return body.left(600) + QChar(0x2026);
}

Task<QList<MiljobyggnadAttachment>> collectReportAttachments(std::optional<QString> transcript,
                                                             ReportAttachmentBackend source,
                                                             std::shared_ptr<ReportImageBudget> budget,
                                                             std::function<void(QString)> onProgress) {
    QList<MiljobyggnadAttachment> attachments;
    for (const AttachmentRef& ref : parseTranscriptAttachments(transcript)) {
        auto loading = loadShownReportAttachment(ref, source, budget, miljobyggnadPdfPages, onProgress);
        ReportAttachment loaded = co_await std::move(loading);
        attachments.append({std::move(loaded.label), std::move(loaded.images), std::move(loaded.note)});
    }
    co_return attachments;
}

MbidReportChoice chooseMbidReportEntries(const QList<ComplianceEntry>& propertyEntries,
                                         const QList<ComplianceEntry>& companyEntries, Timestamp now,
                                         const MbidCriteriaIndex& criteria) {
    MbidReportChoice choice;
    const auto collect = [&](const QList<ComplianceEntry>& entries, bool company) {
        for (const ComplianceEntry& entry : entries) {
            const QString id = mbidCriterionIdFromEntry(entry, criteria).value_or(QString()).trimmed();
            if (id.isEmpty())
                continue;
            if (company)
                choice.companyCriterionIds.insert(id);
            const auto kept = choice.byCriterion.constFind(id);
            if (kept != choice.byCriterion.cend() && (isMbidEntryCompletedAndValid(*kept, now, criteria) ||
                                                      !isMbidEntryCompletedAndValid(entry, now, criteria)))
                continue;
            choice.byCriterion.insert(id, entry);
        }
    };
    collect(propertyEntries, false);
    collect(companyEntries, true);
    return choice;
}

namespace {

// The plain parts of an item and of its evidence, kept out of the coroutine below: its frame then
// holds no temporaries of conditional expressions, which this compiler mishandles there.
MiljobyggnadReportItem reportItem(const MbidCriterionFacts& criterion, const ComplianceEntry* entry,
                                  const MbidReportChoice& choice, bool obligatory, Timestamp now,
                                  const MbidCriteriaIndex& criteria) {
    MiljobyggnadReportItem item{.criterionId = criterion.id,
                                .title = criterion.title,
                                .obligatory = obligatory,
                                .companyWide = choice.companyCriterionIds.contains(criterion.id) ||
                                               isCompanyWideMbidCriterionId(criterion.id, criteria),
                                .points = criterion.points};
    if (!entry)
        return item;
    item.present = true;
    item.done = isMbidEntryCompletedAndValid(*entry, now, criteria);
    if (entry->points)
        item.points = *entry->points;
    item.lastPerformed = entry->lastPerformed ? entry->lastPerformed : entry->taskWorkOrderCompletedAt;
    item.nextDue = entry->nextDue;
    return item;
}

MiljobyggnadEvidence evidenceOf(const ComplianceEntry& entry, const Commit* commit) {
    MiljobyggnadEvidence evidence{.performedBy = entry.taskWorkOrderAssigneeName};
    if (commit) {
        evidence.date = commit->date;
        evidence.summary = transcriptSummary(commit->transcript);
    } else {
        evidence.date = entry.taskWorkOrderCompletedAt ? entry.taskWorkOrderCompletedAt : entry.lastPerformed;
    }
    return evidence;
}

MiljobyggnadReportData reportHead(const PropertyWebsiteRecord& record, const MbidCompletionSummary& summary) {
    const QString name = record.name.trimmed();
    return {.propertyName = name.isEmpty() ? record.fingerprint : name,
            .address = formatAddress(record.address, false).trimmed(),
            .points = summary.points,
            .obligatoryDone = summary.obligatoryDone,
            .obligatoryTotal = summary.obligatoryTotal};
}

} // namespace

Task<MiljobyggnadReportData>
collectMiljobyggnadReportData(PropertyComplianceModel model, QList<ComplianceEntry> companyEntries,
                              QHash<QString, Commit> commits, ReportAttachmentBackend source,
                              std::shared_ptr<ReportImageBudget> budget, Timestamp now,
                              std::function<void(QString)> onProgress) {
    const auto criteria = MbidCriteriaIndex::current();
    QList<ComplianceEntry> own;
    for (const ComplianceEntry& entry : model.entries)
        if (!isCompanyWideMbidEntry(entry, *criteria))
            own.append(entry);
    const MbidReportChoice choice = chooseMbidReportEntries(own, companyEntries, now, *criteria);
    const QSet<QString> obligatoryIds = mbidObligatoryCriterionIds(*criteria);
    MiljobyggnadReportData data = reportHead(model.record, mbidSummary(own + companyEntries, *criteria));
    for (const MbidCriterionFacts& criterion : criteria->criteria()) {
        const auto found = choice.byCriterion.constFind(criterion.id);
        const ComplianceEntry* entry = nullptr;
        if (found != choice.byCriterion.cend())
            entry = &*found;
        const bool obligatory = obligatoryIds.contains(criterion.id);
        if (!entry && !obligatory)
            continue;
        MiljobyggnadReportItem item = reportItem(criterion, entry, choice, obligatory, now, *criteria);
        std::optional<QString> commitId;
        if (entry)
            commitId = entry->effectiveCommitId();
        if (commitId) {
            const auto commit = commits.constFind(*commitId);
            const Commit* known = nullptr;
            if (commit != commits.cend())
                known = &*commit;
            MiljobyggnadEvidence evidence = evidenceOf(*entry, known);
            std::optional<QString> transcript;
            if (known)
                transcript = known->transcript;
            const QString id = criterion.id;
            auto loading =
                collectReportAttachments(transcript, source, budget, [onProgress, id](const QString& name) {
                    if (onProgress)
                        onProgress(QStringLiteral("Hämtar bilaga för ") + id + QStringLiteral(": ") + name);
                });
            evidence.attachments = co_await std::move(loading);
            item.evidence = std::move(evidence);
        }
        data.items.append(std::move(item));
    }
    co_return data;
}

QString miljobyggnadReportFileName(const QString& propertyName, Timestamp now) {
    QString name = propertyName;
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || QStringLiteral(":*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return QStringLiteral("Miljobyggnad-") + name + QLatin1Char('-') + complianceDate(now) +
           QStringLiteral(".pdf");
}

} // namespace vemlok
