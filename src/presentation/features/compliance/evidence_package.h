#pragma once

#include "core/network/http_headers.h"
#include "core/time/timestamp.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/evidence_package_pdf.h"
#include "presentation/utils/attachment_loader.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

namespace vemlok {

// The page images a report run may still embed; shared by every attachment of the run.
struct ReportImageBudget final {
    int remaining = 0;
};

// Text order of the reports: the lower-cased texts by code unit, no locale ("ä" before "å").
bool lowerCaseLess(const QString& a, const QString& b);

QString evidencePropertyName(const PropertyWebsiteRecord& record);
// The fingerprint, U+0000 and the entry id.
QString evidenceEntryKey(const PropertyWebsiteRecord& record, const ComplianceEntry& entry);
// "category:<id>" for an entry with a category, else "title:<title>", lower-cased.
QString evidenceControlTypeKey(const ComplianceEntry& entry);
// The lines of the text that start with "-" and hold "url=" or "path=", read as an attachment section.
QList<AttachmentRef> evidenceAttachmentRefs(const std::optional<QString>& text);
// The models with entries, by display name.
QList<PropertyComplianceModel> evidenceCandidates(const QList<PropertyComplianceModel>& models);
// The references of the list not met before, by address, else path, else name (trimmed, lower-cased).
QList<AttachmentRef> withoutRepeatedRefs(const QList<AttachmentRef>& refs);

// How a report rasterises and caps the PDFs it embeds.
struct ReportPdfPages final {
    int maxPages = 0;
    double dpi = 0;
};
inline constexpr ReportPdfPages evidencePdfPages{60, 130};
inline constexpr int evidenceImageBudget = 600;

// Where the attachments come from: the download headers (sent by the loader only to the backend's own
// origin) and the backend address.
struct ReportAttachmentBackend final {
    HttpHeaders headers;
    QString baseUrl;
};

// One loaded attachment: its page images (upright), and the error when loading failed.
struct LoadedReportAttachment final {
    QList<QByteArray> images;
    QString error;
    // For a PDF: how many pages the document has, of which images holds the first ones.
    int documentPages = 0;
    // The file's address was not answered in full (refused, lost, too slow): another try may bring it.
    bool fetchFailed = false;
    // The file came but is a picture that cannot be read or a PDF that cannot be rendered.
    bool unreadable = false;
};

// How long one file of a report may take to arrive, however slowly it keeps coming.
inline constexpr std::chrono::seconds reportFileTimeLimit{60};

// Loads one picture or PDF under the budget. A picture costs 1; a PDF the pages rendered, at most
// the smaller of the budget and the cap. A failure (a picture that cannot be decoded or a PDF that
// cannot be rendered included) costs nothing and is given as the error's text; so is a download that
// has not ended within reportFileTimeLimit on Clock::current(), or one given up once `stop` is
// requested.
Task<LoadedReportAttachment> loadReportAttachment(AttachmentRef ref, ReportAttachmentBackend source,
                                                  std::shared_ptr<ReportImageBudget> budget,
                                                  ReportPdfPages pdfPages, std::stop_token stop = {});

// One attachment of a report as it is shown: its label (the file name, followed by " (första n
// sidorna)" for a PDF of which only the first n pages fitted), its page images, and why pages or the
// whole file were left out.
struct ReportAttachment final {
    QString label;
    QList<QByteArray> images;
    std::optional<QString> note;
    // The whole file was left out because it could not be fetched or read; not by the report's
    // rules.
    bool failed = false;
};

// The reference loaded under the budget when it is a picture or a PDF and the budget is not spent;
// onProgress gets its name before it is loaded.
Task<ReportAttachment> loadShownReportAttachment(AttachmentRef ref, ReportAttachmentBackend source,
                                                 std::shared_ptr<ReportImageBudget> budget,
                                                 ReportPdfPages pdfPages,
                                                 std::function<void(QString)> onProgress,
                                                 std::stop_token stop = {});

// One attachment per reference, in order; nothing is loaded for a file that is neither picture nor PDF
// nor once the budget is spent. onProgress gets the name before each load. Once `stop` is requested
// the load under way is given up and the list ends.
Task<QList<EvidencePackageAttachment>> loadEvidenceAttachments(QList<AttachmentRef> refs,
                                                               ReportAttachmentBackend source,
                                                               std::shared_ptr<ReportImageBudget> budget,
                                                               std::function<void(QString)> onProgress,
                                                               std::stop_token stop = {});

// The choices of the selection dialog and the rules that follow from them.
class EvidenceSelection final {
public:
    EvidenceSelection(QList<PropertyComplianceModel> candidates, Timestamp now);

    const QList<PropertyComplianceModel>& candidates() const { return m_candidates; }

    bool isApproved(const ComplianceEntry& entry) const;
    bool matchesFilters(const ComplianceEntry& entry) const;
    bool isChosen(const PropertyComplianceModel& model, const ComplianceEntry& entry) const;
    // The entry keys that go into the package.
    QSet<QString> selection() const;
    QHash<QString, int> typeCounts() const;
    // The types of the chosen properties: key and label, by label.
    QList<std::pair<QString, QString>> visibleTypes() const;
    int chosenEntries(const PropertyComplianceModel& model) const;
    bool allVisibleTypesOn() const;
    bool allPropertiesOn() const;
    // "k kontroller i p fastigheter tas med", or "Inga kontroller valda".
    QString countText() const;

    bool includeApproved() const { return m_includeApproved; }
    bool includeNotApproved() const { return m_includeNotApproved; }
    bool hasType(const QString& key) const { return m_types.contains(key); }
    bool hasProperty(const QString& fingerprint) const { return m_properties.contains(fingerprint); }
    bool isExpanded(const QString& fingerprint) const { return m_expanded.contains(fingerprint); }

    void setIncludeApproved(bool on);
    void setIncludeNotApproved(bool on);
    void setType(const QString& key, bool on);
    void toggleVisibleTypes();
    void toggleAllProperties();
    void setProperty(const QString& fingerprint, bool on);
    void toggleExpanded(const QString& fingerprint);
    void setEntry(const PropertyComplianceModel& model, const ComplianceEntry& entry, bool on);
    // With every entry chosen: back to the filters; otherwise every entry chosen by hand.
    void toggleWholeProperty(const PropertyComplianceModel& model);

private:
    void dropOverrides(const std::function<bool(const ComplianceEntry&)>& governed);

    QList<PropertyComplianceModel> m_candidates;
    Timestamp m_now;
    QSet<QString> m_properties;
    QList<std::pair<QString, QString>> m_allTypeLabels;
    QSet<QString> m_types;
    bool m_includeApproved = true;
    bool m_includeNotApproved = false;
    QHash<QString, bool> m_overrides;
    QSet<QString> m_expanded;
};

} // namespace vemlok
