/*
 * Prepares what goes into an evidence package: which compliance entries are chosen, and the page
 * images of their attachments. Free functions give the names, keys and order that the rest relies
 * on. Attachments pass through three layers: one goes through a list in order, one turns a
 * reference into a label, images and a note, and one fetches and decodes the file. They draw on
 * one shared image budget, so earlier files use it up first. EvidenceSelection combines
 * properties, filters and choices made by hand; the property switch gates everything, a choice by
 * hand beats the filters, and changing a filter drops the choices it governs.
 */
#include "presentation/features/compliance/evidence_package.h"

#include "core/async/background.h"
#include "core/async/clock.h"
#include "core/async/next_turn.h"
#include "core/async/task.h"
#include "presentation/utils/document_orientation.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/image_bytes.h"
#include "presentation/utils/pdf_raster.h"

#include <algorithm>

namespace vemlok {
namespace {

// Decoding a picture this small shows whether it can be read at all, at little cost.
constexpr int readableCheckSide = 64;

} // namespace

// Lower-casing both sides puts "alfa" before "Zeta", although "Z" has a lower code unit than "a".
bool lowerCaseLess(const QString& a, const QString& b) {
    return a.toLower() < b.toLower();
}

// The first usable text wins: the company-wide label, the trimmed name, the street, and last the
// fingerprint. A name of nothing but spaces counts as missing.
QString evidencePropertyName(const PropertyWebsiteRecord& record) {
    if (isCompanyRegelcenterRecord(record))
        return QStringLiteral("Gäller samtliga fastigheter");
    if (const QString name = record.name.trimmed(); !name.isEmpty())
        return name;
    if (const QString street = formatAddress(record.address, false); !street.isEmpty())
        return street;
    return record.fingerprint;
}

// The separator keeps pairs apart that would read the same when joined: "a" with "bc" and "ab"
// with "c" give different keys.
QString evidenceEntryKey(const PropertyWebsiteRecord& record, const ComplianceEntry& entry) {
    return record.fingerprint + QChar(0) + entry.id;
}

// The prefixes keep a category and a title with the same text from becoming one type. A category
// of only spaces counts as none, so the title decides.
QString evidenceControlTypeKey(const ComplianceEntry& entry) {
    const QString category = entry.categoryId.value_or(QString()).trimmed().toLower();
    if (!category.isEmpty())
        return QStringLiteral("category:") + category;
    return QStringLiteral("title:") + entry.title.trimmed().toLower();
}

// Lines are trimmed before the test, so an indented "- a.pdf url=x" is kept while a free-text line
// beside it is dropped. The heading is put back in front because the kept lines are parsed as an
// attachment section.
QList<AttachmentRef> evidenceAttachmentRefs(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty())
        return {};
    QStringList kept;
    for (const QString& raw : text->split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const QString lower = line.toLower();
        if (line.startsWith(QLatin1Char('-')) && (lower.contains(u"url=") || lower.contains(u"path=")))
            kept.append(line);
    }
    if (kept.isEmpty())
        return {};
    return parseTranscriptAttachments(QStringLiteral("Bilagor:\n") + kept.join(QLatin1Char('\n')));
}

QList<PropertyComplianceModel> evidenceCandidates(const QList<PropertyComplianceModel>& models) {
    QList<PropertyComplianceModel> candidates;
    for (const PropertyComplianceModel& model : models)
        if (!model.entries.isEmpty())
            candidates.append(model);
    // The stable sort leaves properties with the same display name in the order they came.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return lowerCaseLess(evidencePropertyName(a.record), evidencePropertyName(b.record));
    });
    return candidates;
}

QList<AttachmentRef> withoutRepeatedRefs(const QList<AttachmentRef>& refs) {
    QSet<QString> seen;
    QList<AttachmentRef> kept;
    for (const AttachmentRef& ref : refs) {
        const QString key = ref.url.value_or(ref.path.value_or(ref.name)).trimmed().toLower();
        if (seen.contains(key))
            continue;
        // The first reference with a key stays, so its name is the one shown and the order of the
        // list is kept.
        seen.insert(key);
        kept.append(ref);
    }
    return kept;
}

// Each step that may throw is bracketed by a flag in the result: set before the await, cleared
// after it. The catch block and the caller can therefore tell a download that failed from a file
// that came but could not be read.
Task<LoadedReportAttachment> loadReportAttachment(AttachmentRef ref, ReportAttachmentBackend source,
                                                  std::shared_ptr<ReportImageBudget> budget,
                                                  ReportPdfPages pdfPages, std::stop_token stop) {
    LoadedReportAttachment loaded;
    // A server that sends a byte now and then never stalls the download: it ends at the file's limit.
    std::stop_source ending;
    // The caller's stop and the time limit both end in this one source, whose token is the only
    // one the download sees. If a stop was requested already, the callback runs at once and the
    // load starts with a stopped token.
    const std::stop_callback stopped(stop, [&ending] { ending.request_stop(); });
    bool overTime = false;
    const std::unique_ptr<ClockTimer> limit = Clock::current().singleShot(reportFileTimeLimit, [&] {
        overTime = true;
        ending.request_stop();
    });
    try {
        auto loading = loadAttachmentBytes(ref, source.headers, source.baseUrl, LocalFileAccess::notAsked,
                                           ending.get_token());
        // A file that is not fetched from an address is left out by the rules, not by a failure.
        loaded.fetchFailed = attachmentSourceOf(ref) == AttachmentSource::address;
        const QByteArray bytes = co_await std::move(loading);
        loaded.fetchFailed = false;
        if (ref.isImage) {
            // A phone's photo is scaled down as it is read: decoded whole it would not fit the
            // decoder's memory bound, and the page shows no more than this anyway.
            auto checking = runInBackground([bytes] {
                // The result is dropped; the call is there to fail on bytes that are not a
                // readable picture, before the scaling is tried.
                decodeImageBytes(bytes, readableCheckSide);
                return imageBytesWithinLongestSide(bytes, evidenceImageLongestSide);
            });
            loaded.unreadable = true;
            const QByteArray readable = co_await std::move(checking);
            loaded.unreadable = false;
            // Charged only after the picture has been read, so one that cannot be decoded leaves
            // the budget as it was.
            budget->remaining -= 1;
            auto turning = autoOrientDocumentImage(readable);
            QByteArray upright = co_await std::move(turning);
            loaded.images.append(std::move(upright));
            co_return loaded;
        }
        // With 10 images left and a cap of 60, at most 10 pages are rendered; with 600 left, at
        // most 60.
        const int limit = std::min(budget->remaining, pdfPages.maxPages);
        auto rendering =
            renderPdfPagesCounted(bytes, limit, PdfRasterQuality{pdfPages.dpi, pdf_raster::shownLongestSide});
        loaded.unreadable = true;
        const RenderedPdfPages rendered = co_await std::move(rendering);
        loaded.unreadable = false;
        // The pages rendered are charged, not those of the document: a PDF of 200 pages under a
        // cap of 60 takes a budget of 600 down to 540. The 200 is kept in documentPages so that
        // the caller can tell what is missing.
        budget->remaining -= int(rendered.pages.size());
        loaded.documentPages = rendered.documentPages;
        for (const QByteArray& page : rendered.pages) {
            auto turning = autoOrientDocumentImage(page);
            QByteArray upright = co_await std::move(turning);
            loaded.images.append(std::move(upright));
        }
    } catch (const std::exception& error) {
        // A failure between two pages would otherwise leave some images beside the error.
        loaded.images.clear();
        // The timer is not stopped when the bytes arrive, so it may run out while a PDF is
        // rendered. The unreadable flag then keeps a rendering failure from being reported as a
        // slow download.
        loaded.error =
            overTime && !loaded.unreadable
                ? QStringLiteral("Filen kom inte fram inom %1 sekunder.").arg(reportFileTimeLimit.count())
                : failureText(error);
    }
    co_return loaded;
}

Task<ReportAttachment> loadShownReportAttachment(AttachmentRef ref, ReportAttachmentBackend source,
                                                 std::shared_ptr<ReportImageBudget> budget,
                                                 ReportPdfPages pdfPages,
                                                 std::function<void(QString)> onProgress,
                                                 std::stop_token stop) {
    ReportAttachment attachment{ref.name, {}, std::nullopt};
    // This refusal and the one for a spent budget leave failed as false: the report's rules keep
    // the file out. Neither reports progress, since nothing is loaded.
    if (!ref.isImage && !ref.isPdf) {
        attachment.note = QStringLiteral("Filtypen kan inte visas i underlaget – öppna bilagan i appen.");
        co_return attachment;
    }
    if (budget->remaining < 1) {
        attachment.note =
            QStringLiteral("Underlaget nådde maxantalet inbäddade sidor – öppna bilagan i appen.");
        co_return attachment;
    }
    if (onProgress)
        onProgress(ref.name);
    // The yield comes after the progress call, so that the name can be shown before the loading
    // starts.
    co_await NextTurn();
    auto loading = loadReportAttachment(ref, source, budget, pdfPages, std::move(stop));
    LoadedReportAttachment loaded = co_await std::move(loading);
    // Counted here because the images are moved into the result further down.
    const int shown = int(loaded.images.size());
    if (!loaded.error.isEmpty()) {
        // A file that came but could not be read says so in its own words.
        attachment.note =
            loaded.unreadable ? loaded.error : QStringLiteral("Kunde inte hämta filen: ") + loaded.error;
        // An error alone is not enough: a file that was not to be fetched from an address has a
        // note but is not marked as failed.
        attachment.failed = loaded.fetchFailed || loaded.unreadable;
    } else if (!ref.isImage && loaded.documentPages > shown) {
        // With 60 of 200 pages shown, the label gains " (första 60 sidorna)" and the note names
        // pages 61–200 of 200.
        attachment.label += QStringLiteral(" (första %1 sidorna)").arg(shown);
        attachment.note = QStringLiteral("Sidorna %1–%2 av %2 kom inte med – öppna bilagan i appen.")
                              .arg(shown + 1)
                              .arg(loaded.documentPages);
    }
    attachment.images = std::move(loaded.images);
    co_return attachment;
}

// Files are loaded one at a time, so each sees the budget that the ones before it left. A load
// given up on a stop still adds its entry with the error; the next round then ends the list, which
// can be shorter than the references.
Task<QList<EvidencePackageAttachment>> loadEvidenceAttachments(QList<AttachmentRef> refs,
                                                               ReportAttachmentBackend source,
                                                               std::shared_ptr<ReportImageBudget> budget,
                                                               std::function<void(QString)> onProgress,
                                                               std::stop_token stop) {
    QList<EvidencePackageAttachment> attachments;
    for (const AttachmentRef& ref : refs) {
        if (stop.stop_requested())
            break;
        auto loading = loadShownReportAttachment(ref, source, budget, evidencePdfPages, onProgress, stop);
        ReportAttachment loaded = co_await std::move(loading);
        attachments.append(
            {std::move(loaded.images), std::move(loaded.label), std::move(loaded.note), loaded.failed});
    }
    co_return attachments;
}

// Starts with every property and every type switched on and no choices by hand. Entries that share
// a type key share one label, the trimmed title of the first one met. The moment is fixed here, so
// an entry's severity does not shift while the choices are made.
EvidenceSelection::EvidenceSelection(QList<PropertyComplianceModel> candidates, Timestamp now)
    : m_candidates(std::move(candidates))
    , m_now(now) {
    for (const PropertyComplianceModel& model : m_candidates)
        m_properties.insert(model.record.fingerprint);
    QSet<QString> known;
    for (const PropertyComplianceModel& model : m_candidates)
        for (const ComplianceEntry& entry : model.entries) {
            const QString key = evidenceControlTypeKey(entry);
            if (known.contains(key))
                continue;
            known.insert(key);
            m_allTypeLabels.append({key, entry.title.trimmed()});
            m_types.insert(key);
        }
}

// A warning still counts as approved; every other severity except ok falls under the not-approved
// switch.
bool EvidenceSelection::isApproved(const ComplianceEntry& entry) const {
    const ComplianceSeverity severity = entry.severity(m_now);
    return severity == ComplianceSeverity::ok || severity == ComplianceSeverity::warning;
}

bool EvidenceSelection::matchesFilters(const ComplianceEntry& entry) const {
    return m_types.contains(evidenceControlTypeKey(entry)) &&
           (isApproved(entry) ? m_includeApproved : m_includeNotApproved);
}

// A choice by hand decides alone, for or against, and the filters are asked only when there is
// none. Whether the property is switched on is not looked at here; selection() does that.
bool EvidenceSelection::isChosen(const PropertyComplianceModel& model, const ComplianceEntry& entry) const {
    const auto found = m_overrides.constFind(evidenceEntryKey(model.record, entry));
    return found != m_overrides.cend() ? *found : matchesFilters(entry);
}

// Entries of a property that is off are skipped even when chosen by hand. Their overrides stay
// stored and apply again once the property is back on.
QSet<QString> EvidenceSelection::selection() const {
    QSet<QString> keys;
    for (const PropertyComplianceModel& model : m_candidates) {
        if (!m_properties.contains(model.record.fingerprint))
            continue;
        for (const ComplianceEntry& entry : model.entries)
            if (isChosen(model, entry))
                keys.insert(evidenceEntryKey(model.record, entry));
    }
    return keys;
}

// Counts the entries of the chosen properties whatever the filters say, so a type that is switched
// off keeps its count and stays visible.
QHash<QString, int> EvidenceSelection::typeCounts() const {
    QHash<QString, int> counts;
    for (const PropertyComplianceModel& model : m_candidates)
        if (m_properties.contains(model.record.fingerprint))
            for (const ComplianceEntry& entry : model.entries)
                ++counts[evidenceControlTypeKey(entry)];
    return counts;
}

QList<std::pair<QString, QString>> EvidenceSelection::visibleTypes() const {
    const QHash<QString, int> counts = typeCounts();
    QList<std::pair<QString, QString>> visible;
    for (const auto& type : m_allTypeLabels)
        if (counts.contains(type.first))
            visible.append(type);
    std::stable_sort(visible.begin(), visible.end(),
                     [](const auto& a, const auto& b) { return lowerCaseLess(a.second, b.second); });
    return visible;
}

// Ignores the property switch, so the number may be above zero for a property that adds nothing to
// selection().
int EvidenceSelection::chosenEntries(const PropertyComplianceModel& model) const {
    return int(std::count_if(model.entries.begin(), model.entries.end(),
                             [&](const ComplianceEntry& entry) { return isChosen(model, entry); }));
}

// True also when no type is visible, as when every property is off.
bool EvidenceSelection::allVisibleTypesOn() const {
    const auto visible = visibleTypes();
    return std::all_of(visible.begin(), visible.end(),
                       [this](const auto& type) { return m_types.contains(type.first); });
}

// Comparing sizes is enough as long as each candidate has its own fingerprint and only
// fingerprints of candidates are put into the set.
bool EvidenceSelection::allPropertiesOn() const {
    return m_properties.size() == m_candidates.size();
}

QString EvidenceSelection::countText() const {
    const QSet<QString> keys = selection();
    if (keys.isEmpty())
        return QStringLiteral("Inga kontroller valda");
    // Only properties with at least one chosen entry count: three that are on, with 4, 1 and 0
    // chosen, give "5 kontroller i 2 fastigheter tas med".
    int properties = 0;
    for (const PropertyComplianceModel& model : m_candidates)
        properties +=
            std::any_of(model.entries.begin(), model.entries.end(), [&](const ComplianceEntry& entry) {
                return keys.contains(evidenceEntryKey(model.record, entry));
            });
    return QStringLiteral("%1 kontroller i %2 fastigheter tas med").arg(keys.size()).arg(properties);
}

// Walks all candidates, those switched off included, so that no old choice by hand outlives a
// filter change and comes back with its property.
void EvidenceSelection::dropOverrides(const std::function<bool(const ComplianceEntry&)>& governed) {
    for (const PropertyComplianceModel& model : m_candidates)
        for (const ComplianceEntry& entry : model.entries)
            if (governed(entry))
                m_overrides.remove(evidenceEntryKey(model.record, entry));
}

// Without the drop, approved entries set by hand would not follow the switch. Choices on entries
// that are not approved are left alone.
void EvidenceSelection::setIncludeApproved(bool on) {
    m_includeApproved = on;
    dropOverrides([this](const ComplianceEntry& entry) { return isApproved(entry); });
}

void EvidenceSelection::setIncludeNotApproved(bool on) {
    m_includeNotApproved = on;
    dropOverrides([this](const ComplianceEntry& entry) { return !isApproved(entry); });
}

void EvidenceSelection::setType(const QString& key, bool on) {
    if (on)
        m_types.insert(key);
    else
        m_types.remove(key);
    dropOverrides([&key](const ComplianceEntry& entry) { return evidenceControlTypeKey(entry) == key; });
}

void EvidenceSelection::toggleVisibleTypes() {
    // Read once before the loop, because each setType changes the answer. The loop then gives all
    // visible types the same state; hidden types keep theirs.
    const bool allOn = allVisibleTypesOn();
    for (const auto& type : visibleTypes())
        setType(type.first, !allOn);
}

void EvidenceSelection::toggleAllProperties() {
    // Only a full set is cleared; with some or none on, all are switched on. Choices by hand are
    // untouched either way.
    if (allPropertiesOn()) {
        m_properties.clear();
        return;
    }
    for (const PropertyComplianceModel& model : m_candidates)
        m_properties.insert(model.record.fingerprint);
}

void EvidenceSelection::setProperty(const QString& fingerprint, bool on) {
    if (on)
        m_properties.insert(fingerprint);
    else
        m_properties.remove(fingerprint);
}

void EvidenceSelection::toggleExpanded(const QString& fingerprint) {
    // remove() tells whether the fingerprint was there, so one call both tests and collapses.
    if (!m_expanded.remove(fingerprint))
        m_expanded.insert(fingerprint);
}

void EvidenceSelection::setEntry(const PropertyComplianceModel& model, const ComplianceEntry& entry,
                                 bool on) {
    m_overrides.insert(evidenceEntryKey(model.record, entry), on);
    // selection() would skip the entry if its property stayed off. Switching an entry off leaves
    // the property as it is.
    if (on)
        m_properties.insert(model.record.fingerprint);
}

void EvidenceSelection::toggleWholeProperty(const PropertyComplianceModel& model) {
    // Taken before the overrides change. With 2 of 3 entries chosen, all three are set by hand;
    // the next call finds 3 of 3, removes the overrides and lets the filters decide again. The
    // property ends up switched on in both cases.
    const bool allChosen = chosenEntries(model) == model.entries.size();
    m_properties.insert(model.record.fingerprint);
    for (const ComplianceEntry& entry : model.entries) {
        const QString key = evidenceEntryKey(model.record, entry);
        if (allChosen)
            m_overrides.remove(key);
        else
            m_overrides.insert(key, true);
    }
}

} // namespace vemlok
