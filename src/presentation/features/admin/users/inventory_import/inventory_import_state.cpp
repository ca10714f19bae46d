/*
 * Runs the two imports into a company's inventory, a file upload and a web page the backend
 * analyses, and keeps their results for display. Each is a coroutine that raises its busy flag,
 * emits changed(), waits on the ingestion store, records the outcome and lowers the flag. The
 * company is read once at the start, so a later selection does not redirect a run. The inventory
 * is not held here: its providers are invalidated after an import. Since this object may vanish
 * during a wait, a QPointer is checked before members are used again.
 */
#include "presentation/features/admin/users/inventory_import/inventory_import_state.h"

#include "core/async/task.h"
#include "core/json/truncated_number.h"
#include "core/providers/provider_container.h"
#include "presentation/features/admin/users/admin_console.h"
#include "presentation/features/admin/users/inventory_import/inventory_import_texts.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/unit_inventory_provider.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/file_drop_zone.h"
#include "shared/services/ingestion/ingestion_source_store.h"
#include "shared/services/network/server_message.h"
#include "shared/services/network/write_path.h"
#include "shared/services/onboarding/csv_source.h"

#include <QPointer>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok::inventory_import {
namespace {

// The failure as the section words it: the store's own states and the server's words with their
// lead, everything else as the client describes it.
QString importFailureText(const std::exception_ptr& failure) {
    // An exception pointer reveals its type only by being thrown again, so the catch clauses do
    // the sorting. The pointer must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const BadStateError& error) {
        return error.toString();
    } catch (const ServerMessageException& error) {
        return error.toString();
    } catch (...) {
        return failureText(failure);
    }
}

// The inventory lists read again: an import changed them, or may have when its answer was lost.
void rereadInventory(ProviderContainer& container) {
    // Works on the container alone, so the coroutines can call it even when the state has been
    // destroyed during their wait.
    container.invalidate(propertyInventoryProvider);
    container.invalidate(unitInventoryProvider);
}

// True only for a write whose outcome is unknown. Other failures count as having changed nothing,
// which spares a needless reload.
bool mayHaveImported(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const WriteOutcomeUnknown&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Gives no value for a missing report, a missing key or a value that is not a number, so that "not
// reported" stays distinct from 0. A count sent as the string "12" therefore yields nothing.
std::optional<int> countIn(const RawPayload& report, const char* key) {
    if (!report || !report->is_object())
        return std::nullopt;
    const auto found = report->find(key);
    if (found == report->end() || !found->is_number())
        return std::nullopt;
    return truncatedToInt(found->get<double>());
}

std::optional<QString> messageIn(const RawPayload& report) {
    if (!report || !report->is_object())
        return std::nullopt;
    // An empty string still counts as a message and is returned, so the caller's fallback applies
    // only when the text is absent.
    const auto found = report->find("message");
    if (found == report->end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

const QStringList& dataFileExtensions() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the callers.
    static const QStringList extensions{QStringLiteral("csv"), QStringLiteral("json")};
    return extensions;
}

InventoryImportState::InventoryImportState(AdminConsole& console, Messenger messenger, QObject* parent)
    : QObject(parent)
    , m_console(console)
    , m_messenger(std::move(messenger)) {
    // A file is chosen for one company's inventory.
    connect(&console, &AdminConsole::selectedCompanyChanged, this, [this] {
        // Only the chosen file goes; the results of earlier imports stay. An upload already
        // running is not affected, as it works on its own copy of the file.
        if (m_dataFile) {
            m_dataFile.reset();
            emit changed();
        }
    });
}

InventoryImportState::~InventoryImportState() = default;

void InventoryImportState::setMode(IngestionInputMode mode) {
    // No signal is sent for an unchanged mode, so a caller that needs a redraw anyway must do it
    // itself.
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit changed();
}

void InventoryImportState::setDataFile(PickedFile file) {
    // A successful upload clears m_dataFile at its end, so a file accepted in the meantime would
    // be lost with it.
    if (m_uploadBusy)
        return;
    m_dataFile = std::move(file);
    emit changed();
}

void InventoryImportState::clearPendingUpload() {
    m_dataFile.reset();
    emit changed();
}

Task<void> InventoryImportState::readDroppedFiles(QList<DroppedFile> files) {
    // The file under a running upload stays until that upload ends.
    if (files.isEmpty() || m_uploadBusy)
        co_return;
    // Only the first dropped file is read; the others are ignored. The guard covers the wait,
    // during which the section may be closed.
    const QPointer<InventoryImportState> self(this);
    auto reading = readDroppedPlatformFile(files.first(), dataFileExtensions());
    FileReading read = co_await std::move(reading);
    if (!self)
        co_return;
    // setDataFile() checks the busy flag again, which matters because an upload can start while
    // the dropped file is still being read.
    if (read.file)
        setDataFile(std::move(*read.file));
    else
        m_messenger(read.failure);
}

Task<void> InventoryImportState::uploadDataFile() {
    if (m_uploadBusy)
        co_return;
    if (!m_dataFile) {
        m_messenger(QStringLiteral("Välj en fil först."));
        co_return;
    }
    // A copy, because the selection can be cleared during the wait, for example by a change of
    // company, while the name is still needed for the messages.
    const PickedFile file = *m_dataFile;
    if (file.bytes.isEmpty()) {
        m_messenger(QStringLiteral("Kunde inte läsa innehållet i ") + file.name + QLatin1Char('.'));
        co_return;
    }
    const QPointer<InventoryImportState> self(this);
    ProviderContainer& container = m_console.container();
    const auto store = container.read(ingestionSourceStoreProvider);
    const QString companyId = m_console.selectedCompanyId();
    // A name without a recognised format gives an empty one, and the bytes are then sent
    // unchanged, as they are for JSON.
    const QString format = uploadFormatOf(file.name).value_or(QString());
    // The backend reads UTF-8: a UTF-16 export (as spreadsheets save "Unicode text") is sent as such.
    const QByteArray bytes = format == QLatin1String("csv") ? utf16CsvAsUtf8(file.bytes) : file.bytes;
    // Raised before the first wait, so a second call returns at the top, and signalled so that the
    // controls are disabled.
    m_uploadBusy = true;
    emit changed();
    try {
        auto uploading = store->uploadDataFile(bytes, companyId, file.name, format);
        std::optional<IngestionUploadResult> result = co_await std::move(uploading);
        // Comes before the check of self: the import has taken place even if the section has been
        // closed, and other users of the providers need the new lists.
        rereadInventory(container);
        if (!self)
            co_return;
        if (result && result->total == 0 && result->records.isEmpty()) {
            // Nothing read from a file that holds something is no success: the file stays chosen.
            m_lastUpload.reset();
            m_messenger(QStringLiteral("Inga rader kunde läsas från ") + file.name +
                        QStringLiteral(". Kontrollera att filen är en CSV- eller JSON-fil med rubrikrad."));
        } else {
            // The result may be absent although the upload succeeded. It then replaces an older
            // summary with none, and the message names just the file.
            m_dataFile.reset();
            m_lastUpload = std::move(result);
            m_messenger(m_lastUpload
                            ? formatUploadSummary(*m_lastUpload)
                            : QStringLiteral("Filen ") + file.name + QStringLiteral(" laddades upp."));
        }
    } catch (...) {
        // On failure the file stays chosen, so the user can try again without picking it anew.
        if (mayHaveImported(std::current_exception()))
            rereadInventory(container);
        if (self)
            m_messenger(QStringLiteral("Importen misslyckades: ") +
                        importFailureText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Placed after the try block so that success and failure both lower the flag.
    m_uploadBusy = false;
    emit changed();
}

void InventoryImportState::clearLinkResults() {
    m_linkPreview.clear();
    m_linkPropertyCount.reset();
    m_linkUnitCount.reset();
    m_linkMessage.reset();
    emit changed();
}

Task<void> InventoryImportState::importFromWebsite(QString address) {
    address = address.trimmed();
    if (address.isEmpty()) {
        m_messenger(QStringLiteral("Ange en länk först."));
        co_return;
    }
    if (m_linkBusy)
        co_return;
    const QPointer<InventoryImportState> self(this);
    ProviderContainer& container = m_console.container();
    const auto store = container.read(ingestionSourceStoreProvider);
    const QString companyId = m_console.selectedCompanyId();
    m_linkBusy = true;
    // Removes the previous results, and its signal also makes the busy flag set above visible.
    clearLinkResults();
    try {
        auto configuring = store->autoConfigureSource(companyId, address);
        const std::optional<IngestionAutoConfigResultModel> config = co_await std::move(configuring);
        // Thrown to reach the handler below, so a missing answer is reported and cleaned up like
        // any other failure.
        if (!config)
            throw BadStateError(QStringLiteral("Kunde inte analysera länken."));
        const QString effectiveUrl = config->effectiveUrl.isEmpty() ? address : config->effectiveUrl;

        auto listing = store->listSources(companyId);
        const QList<IngestionSourceRecordModel> sources = co_await std::move(listing);
        // Both sides are compared in normalised form, so importing the same page again updates its
        // source instead of creating a second one.
        const QString normalized = normalizeUrl(effectiveUrl);
        const auto existing = std::find_if(sources.cbegin(), sources.cend(), [&](const auto& source) {
            return normalizeUrl(source.baseUrl) == normalized;
        });
        const bool found = existing != sources.cend();
        // A known source keeps its name and crawl interval, while a new one gets a derived name
        // and the default interval. Both are saved as enabled, so a disabled source is switched on
        // again.
        const IngestionSourcePayload payload{.companyId = companyId,
                                             .name = found ? existing->name : deriveSourceName(effectiveUrl),
                                             .baseUrl = effectiveUrl,
                                             .parserConfig = config->parserConfig,
                                             .authConfig = nullptr,
                                             .crawlIntervalMinutes = found ? existing->crawlIntervalMinutes
                                                                           : newSourceCrawlIntervalMinutes,
                                             .enabled = true};
        auto saving = found ? store->updateSource(existing->id, payload) : store->createSource(payload);
        const std::optional<IngestionSourceRecordModel> saved = co_await std::move(saving);
        if (!saved)
            throw BadStateError(QStringLiteral("Kunde inte spara datakällan."));

        auto running = store->runSourceNow(saved->id);
        const RawPayload report = co_await std::move(running);
        rereadInventory(container);
        if (!self)
            co_return;
        // The preview comes from the analysis in the first step, the counts from the report of the
        // run, so the two need not agree.
        m_linkPreview = config->preview;
        m_linkPropertyCount = countIn(report, "propertyCount");
        m_linkUnitCount = countIn(report, "unitCount");
        m_linkMessage = messageIn(report).value_or(importFinishedMessage(effectiveUrl));
        m_messenger(QStringLiteral("Importen från webben lyckades."));
    } catch (...) {
        if (mayHaveImported(std::current_exception()))
            rereadInventory(container);
        if (self)
            m_messenger(QStringLiteral("Kunde inte importera från länken: ") +
                        importFailureText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Reached after success and failure alike; the signal shows the results and enables the link
    // controls again.
    m_linkBusy = false;
    emit changed();
}

} // namespace vemlok::inventory_import
