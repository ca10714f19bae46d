#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace vemlok {

class ComplianceScreen;
class ProviderContainer;
struct ComplianceEntry;
struct PropertyComplianceModel;
struct ReportAttachmentBackend;
template <typename T>
class Task;

// Where a finished report goes: the print-or-save dialog, or a test's sink.
using ReportPdfSink = std::function<Task<void>(QByteArray bytes, const QWidget* context, QString fileName)>;

// Gives the screen its three report makers.
void installComplianceReports(ComplianceScreen& screen, ProviderContainer& container, ReportPdfSink sink);
void installComplianceReports(ComplianceScreen& screen, ProviderContainer& container);

// The summary of every model, offered to the sink; a failure is shown in a snack bar.
Task<void> createComplianceSummary(QWidget& screen, QList<PropertyComplianceModel> models,
                                   ReportPdfSink sink);

// "Skapa underlag": the selection dialog, then the evidence of the chosen entries as one package.
// `markBusy` hears true once entries are chosen and false when that run has ended.
Task<void> createEvidencePackage(QWidget& screen, ProviderContainer& container,
                                 QList<PropertyComplianceModel> models, ReportPdfSink sink,
                                 std::function<void(bool)> markBusy = {});

// "Exportera underlag": the Miljöbyggnad report of one property, with the company-wide entries.
Task<void> exportMiljobyggnadReport(QWidget& screen, ProviderContainer& container,
                                    PropertyComplianceModel model, QList<ComplianceEntry> companyEntries,
                                    ReportPdfSink sink);

// The download headers and backend address of report attachments, for the signed-in session.
ReportAttachmentBackend reportAttachmentBackend(ProviderContainer& container);

} // namespace vemlok
