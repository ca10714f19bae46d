#include "presentation/features/compliance/miljobyggnad_report.h"

#include "core/async/next_turn.h"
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

Task<QList<MiljobyggnadAttachment>> collectReportAttachments(std::optional<QString> transcript, AttachmentSource source,
                                                             std::shared_ptr<ReportImageBudget> budget,
                                                             std::function<void(QString)> onProgress) {
    QList<MiljobyggnadAttachment> attachments;
    for (const AttachmentRef& ref : parseTranscriptAttachments(transcript)) {
        MiljobyggnadAttachment attachment{ref.name, {}, std::nullopt};
        if (!ref.isImage && !ref.isPdf) {
            attachment.note = QStringLiteral("Filtypen kan inte visas i underlaget – öppna bilagan i appen.");
        } else if (budget->remaining <= 0) {
            attachment.note = QStringLiteral("Underlaget nådde maxantalet inbäddade sidor – öppna bilagan i appen.");
        } else {
            if (onProgress)
                onProgress(ref.name);
            co_await NextTurn();
            LoadedReportAttachment loaded = co_await loadReportAttachment(ref, source, budget, miljobyggnadPdfPages);
            if (!loaded.error.isEmpty())
                attachment.note = QStringLiteral("Kunde inte hämta filen: ") + loaded.error;
            else if (ref.isPdf && !ref.isImage && loaded.cut)
                attachment.label = ref.name + QStringLiteral(" (första %1 sidorna)").arg(loaded.images.size());
            attachment.images = std::move(loaded.images);
        }
        attachments.append(std::move(attachment));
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

Task<MiljobyggnadReportData> collectMiljobyggnadReportData(PropertyComplianceModel model,
                                                           QList<ComplianceEntry> companyEntries,
                                                           QHash<QString, Commit> commits, AttachmentSource source,
                                                           std::shared_ptr<ReportImageBudget> budget, Timestamp now,
                                                           std::function<void(QString)> onProgress) {
    const auto criteria = MbidCriteriaIndex::current();
    QList<ComplianceEntry> own;
    for (const ComplianceEntry& entry : model.entries)
        if (!isCompanyWideMbidEntry(entry, *criteria))
            own.append(entry);
    const MbidReportChoice choice = chooseMbidReportEntries(own, companyEntries, now, *criteria);
    const QSet<QString> obligatoryIds = mbidObligatoryCriterionIds(*criteria);
    const MbidCompletionSummary summary = mbidSummary(own + companyEntries, *criteria);
    MiljobyggnadReportData data{
        .propertyName = model.record.name.trimmed().isEmpty() ? model.record.fingerprint : model.record.name.trimmed(),
        .address = formatAddress(model.record.address, false).trimmed(),
        .points = summary.points,
        .obligatoryDone = summary.obligatoryDone,
        .obligatoryTotal = summary.obligatoryTotal,
        .items = {}};
    for (const MbidCriterionFacts& criterion : criteria->criteria()) {
        const auto found = choice.byCriterion.constFind(criterion.id);
        const ComplianceEntry* entry = found != choice.byCriterion.cend() ? &*found : nullptr;
        const bool obligatory = obligatoryIds.contains(criterion.id);
        if (!entry && !obligatory)
            continue;
        MiljobyggnadReportItem item{
            .criterionId = criterion.id,
            .title = criterion.title,
            .obligatory = obligatory,
            .done = entry && isMbidEntryCompletedAndValid(*entry, now, *criteria),
            .present = entry != nullptr,
            .companyWide = choice.companyCriterionIds.contains(criterion.id) ||
                           isCompanyWideMbidCriterionId(criterion.id, *criteria),
            .points = entry && entry->points ? *entry->points : criterion.points,
            .lastPerformed = entry ? (entry->lastPerformed ? entry->lastPerformed : entry->taskWorkOrderCompletedAt)
                                   : std::nullopt,
            .nextDue = entry ? entry->nextDue : std::nullopt,
            .evidence = std::nullopt};
        if (entry)
            if (const auto commitId = entry->effectiveCommitId()) {
                const auto commit = commits.constFind(*commitId);
                const bool known = commit != commits.cend();
                MiljobyggnadEvidence evidence{
                    .date = known ? std::optional(commit->date)
                                  : (entry->taskWorkOrderCompletedAt ? entry->taskWorkOrderCompletedAt
                                                                     : entry->lastPerformed),
                    .performedBy = entry->taskWorkOrderAssigneeName,
                    .summary = known ? transcriptSummary(commit->transcript) : std::nullopt,
                    .attachments = {}};
                const QString id = criterion.id;
                std::optional<QString> transcript;
                if (known)
                    transcript = commit->transcript;
                evidence.attachments = co_await collectReportAttachments(
                    transcript, source, budget, [onProgress, id](const QString& name) {
                        if (onProgress)
                            onProgress(QStringLiteral("Hämtar bilaga för ") + id + QStringLiteral(": ") + name);
                    });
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
    return QStringLiteral("Miljobyggnad-") + name + QLatin1Char('-') + complianceDate(now) + QStringLiteral(".pdf");
}

} // namespace vemlok
