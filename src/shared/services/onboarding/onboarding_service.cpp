/*
 * Keeps the import connectors in memory, mirrors them to a JSON file and examines their CSV
 * sources in the background. The public operations wait for load() first, which reads the file
 * once for all of them. An operation that changes the connectors then updates the list and waits
 * for save(), which writes the whole list again together with the elements that could not be
 * parsed. Detection and runs work on a copy of the connector, since the list may change while they
 * wait. The coroutines hold a shared pointer to the service, so it must be owned by a
 * std::shared_ptr.
 */
#include "shared/services/onboarding/onboarding_service.h"

#include "core/async/background.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "shared/services/onboarding/csv_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace vemlok {
namespace {

const QString logName = QStringLiteral("OnboardingService");
const QString fileName = QStringLiteral("onboarding_connectors.json");
const QString liveRunWarning =
    QStringLiteral("Ingenting importerades: kopplingen sparar inställningar och provkör källan.");
constexpr qsizetype previewRowCount = 3;

// The file may hold addresses with credentials: only its owner reads it.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// QSaveFile writes to a temporary file that replaces the old one on commit, so a failed write
// leaves the previous content in place. A failure is logged and not thrown: a caller's change then
// stays in memory only.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        logNamed(logName, QStringLiteral("event=save_failed error=%1").arg(file.errorString()));
        return;
    }
    // Set before the content is written, so that the temporary file does not hold it with wider
    // permissions.
    file.setPermissions(ownerOnly);
    file.write(content);
    // commit() also fails when the write above failed, so the result of write() needs no check of
    // its own.
    if (!file.commit())
        logNamed(logName, QStringLiteral("event=save_failed error=%1").arg(file.errorString()));
}

struct StoredConnectors {
    QList<ConnectorConfig> connectors;
    QList<Json> unreadable;
};

// Creates a missing file as an empty array. A file that cannot be opened or whose root is no array
// gives no connectors.
StoredConnectors readFile(const QString& path) {
    if (!QFileInfo::exists(path))
        writeFile(path, "[]");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    StoredConnectors stored;
    try {
        const Json array = parseJson(file.readAll());
        if (!array.is_array())
            return {};
        for (const Json& element : array) {
            // Each element has its own try, so one that fromMap refuses does not stop those after
            // it; its JSON is kept for save().
            try {
                stored.connectors += ConnectorConfig::fromMap(element);
            } catch (const std::exception& error) {
                logNamed(logName, QStringLiteral("event=connector_unreadable error=%1").arg(error.what()));
                stored.unreadable += element;
            }
        }
    } catch (const std::exception&) {
        logNamed(logName, QStringLiteral("event=file_unreadable"));
    }
    return stored;
}

// The source file opened for reading; a location that is no regular file or is larger than a
// source may be is refused with a message for the user.
std::unique_ptr<QFile> openSource(const QString& location) {
    const QFileInfo info(location);
    if (!info.isFile())
        throw RefusedSource(location + QStringLiteral(" är ingen vanlig fil."));
    // The limit itself is allowed: a file of exactly 1 073 741 824 bytes is read, one byte more is
    // refused.
    if (info.size() > maxCsvSourceBytes)
        throw RefusedSource(location + QStringLiteral(" är större än 1 GB och läses inte."));
    auto file = std::make_unique<QFile>(location);
    // Not a RefusedSource: a run logs this error and goes on without the source, while a detection
    // fails with it.
    if (!file->open(QIODevice::ReadOnly))
        throw std::runtime_error(("Cannot read " + location + ": " + file->errorString()).toStdString());
    return file;
}

// A source that is no text (a picture, a program, random bytes) is refused with a message for the user.
void refuseUnlessText(QIODevice& source, const QString& location, const CsvSettings& settings) {
    if (!looksLikeText(source, settings))
        throw RefusedSource(location + QStringLiteral(" är ingen textfil och kan inte läsas som CSV."));
}

// A csv connector whose location names something: a missing file is no source, anything else that
// is not a regular file is refused when read.
bool hasCsvSource(const ConnectorConfig& connector) {
    return connector.type == ConnectorSourceType::csv && !connector.location.isEmpty() &&
           QFileInfo::exists(connector.location);
}

// Reads the connector's CSV file off the UI thread, in one pass: its duplicates and, for a dry run,
// its first rows. A dry run previews only rows that the source holds.
ImportRunResult examineSource(const ConnectorConfig& connector, bool dryRun) {
    ImportRunResult result;
    if (hasCsvSource(connector)) {
        // Only the mapped columns decide what counts as a duplicate. With an empty mapping none of
        // them is in the header, so whole rows are compared.
        QStringList columns;
        for (const auto& [column, target] : connector.fieldMapping)
            columns += column;
        try {
            const std::unique_ptr<QFile> source = openSource(connector.location);
            const CsvSettings settings{connector.delimiter, connector.encoding};
            refuseUnlessText(*source, connector.location, settings);
            // One row more than the preview, because csvRecords takes the first as the header: 1 +
            // 3 = 4 rows give at most three records.
            const CsvSample sample = sampleCsv(*source, settings, columns, 1 + previewRowCount);
            if (sample.firstRows.isEmpty())
                throw RefusedSource(connector.location +
                                    QStringLiteral(" är tom: det finns inga rader att läsa."));
            result.duplicates = sample.duplicates;
            // No count differs from a count of zero: the source was too varied to count, and the
            // user is told so.
            if (!sample.duplicates)
                result.warnings += QStringLiteral("Dubbletterna räknades inte: filen har för många olika "
                                                  "rader. Dela upp den i mindre filer "
                                                  "för att räkna dem.");
            if (dryRun)
                result.previewRows = csvRecords(sample.firstRows);
        } catch (const RefusedSource&) {
            // Both specific types derive from std::runtime_error, so their handlers must come
            // before the general one, which would otherwise log a refusal and let the run succeed.
            throw;
        } catch (const CsvSourceTooLarge& error) {
            throw RefusedSource(QString::fromStdString(error.what()));
        } catch (const std::exception& error) {
            // Any other failure does not end the run: the result goes back with what was filled in
            // so far.
            logNamed(logName, QStringLiteral("event=source_unreadable error=%1").arg(error.what()));
        }
    }
    // Put first, ahead of a warning about duplicates that may already be in the list.
    result.warnings.prepend(dryRun ? QStringLiteral("Dry run only") : liveRunWarning);
    return result;
}

} // namespace

InMemoryOnboardingService::InMemoryOnboardingService(QString folder)
    : m_folder(std::move(folder)) {}

QString InMemoryOnboardingService::filePath() const {
    return QDir(m_folder).filePath(fileName);
}

// The first call starts the reading and later calls wait for the same one. Nothing suspends
// between the check and the emplace, so overlapping operations cannot start a second reading that
// would put old values over newer ones.
Task<void> InMemoryOnboardingService::load() {
    const auto self = shared_from_this();
    if (!m_loading) {
        // The service is a parameter and not a capture: parameters live in the coroutine's frame,
        // while captures would be gone with this temporary lambda at the first suspension.
        m_loading.emplace([](std::shared_ptr<InMemoryOnboardingService> service) -> Task<bool> {
            auto reading = runInBackground([path = service->filePath()] { return readFile(path); });
            StoredConnectors stored = co_await std::move(reading);
            // When two stored elements share an id, put() keeps the later one in the place of the
            // earlier.
            for (ConnectorConfig& connector : stored.connectors)
                service->put(std::move(connector));
            service->m_unreadable = std::move(stored.unreadable);
            co_return true;
        }(self));
    }
    auto loaded = m_loading->get();
    co_await std::move(loaded);
}

Task<void> InMemoryOnboardingService::save() {
    const auto self = shared_from_this();
    Json array = Json::array();
    for (const ConnectorConfig& connector : m_connectors)
        array.push_back(connector.toMap());
    // Unreadable elements go after the connectors, so their place may change: a file with A, a bad
    // element and B is written back as A, B and the bad element.
    for (const Json& element : m_unreadable)
        array.push_back(element);
    // The write takes its own copy of the path and the text. A connector changed while it waits is
    // not in it, but is in the save that follows that change.
    auto writing = m_writes.run([path = filePath(), content = dumpJson(array)] {
        return runInBackground([path, content] { writeFile(path, content); });
    });
    co_await std::move(writing);
}

Task<void> InMemoryOnboardingService::store(ConnectorConfig connector) {
    const auto self = shared_from_this();
    // A file write waits for the disk: an unchanged connector is not written again.
    if (connector == find(connector.id))
        co_return;
    // find() above has thrown for an unknown id, so this replaces a connector and never appends
    // one.
    put(std::move(connector));
    co_await save();
}

// The reference points into m_connectors and may dangle once the list changes, so callers copy the
// connector before they wait for anything.
const ConnectorConfig& InMemoryOnboardingService::find(const QString& id) const {
    for (const ConnectorConfig& connector : m_connectors) {
        if (connector.id == id)
            return connector;
    }
    throw std::invalid_argument("Connector not found");
}

// Keeps ids unique in the list: a known id is replaced in its place, a new one is appended.
void InMemoryOnboardingService::put(ConnectorConfig connector) {
    for (ConnectorConfig& held : m_connectors) {
        if (held.id == connector.id) {
            held = std::move(connector);
            return;
        }
    }
    m_connectors += std::move(connector);
}

Task<QList<ConnectorConfig>> InMemoryOnboardingService::listConnectors() {
    const auto self = shared_from_this();
    co_await load();
    // A copy is sorted, so the order in memory and in the file stays. Ids compare as text: "10"
    // comes before "9".
    QList<ConnectorConfig> sorted = m_connectors;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    co_return sorted;
}

Task<ConnectorConfig> InMemoryOnboardingService::addConnector(ConnectorSourceType type, QString location,
                                                              FieldMapping mapping) {
    const auto self = shared_from_this();
    co_await load();
    // The id is the clock's milliseconds since the epoch in decimal, so ids with equally many
    // digits sort by time of creation.
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().now().time_since_epoch());
    const ConnectorConfig connector{
        .id = QString::number(now.count()),
        .type = type,
        .location = location,
        .fieldMapping = mapping,
    };
    put(connector);
    co_await save();
    co_return connector;
}

Task<void> InMemoryOnboardingService::removeConnector(QString id) {
    const auto self = shared_from_this();
    co_await load();
    m_connectors.removeIf([&id](const ConnectorConfig& connector) { return connector.id == id; });
    co_await save();
}

Task<ConnectorConfig> InMemoryOnboardingService::updateConnectorSettings(QString id,
                                                                         std::optional<QString> delimiter,
                                                                         std::optional<QString> encoding) {
    const auto self = shared_from_this();
    co_await load();
    ConnectorConfig updated = find(id);
    // Only an absent value keeps the stored setting; an empty string replaces it.
    updated.delimiter = delimiter.value_or(updated.delimiter);
    updated.encoding = encoding.value_or(updated.encoding);
    auto storing = store(updated);
    co_await std::move(storing);
    co_return updated;
}

Task<CsvSettings> InMemoryOnboardingService::detectCsvSettings(QString id) {
    const auto self = shared_from_this();
    co_await load();
    const ConnectorConfig connector = find(id);
    if (!hasCsvSource(connector))
        co_return CsvSettings{connector.delimiter, connector.encoding};
    auto detecting = runInBackground([location = connector.location] {
        const std::unique_ptr<QFile> source = openSource(location);
        // Qualified because the member function of the same name hides the free one here.
        const CsvSettings detected = vemlok::detectCsvSettings(*source);
        refuseUnlessText(*source, location, detected);
        return detected;
    });
    const CsvSettings detected = co_await std::move(detecting);
    // Goes by id instead of storing the copy from before the detection, so other fields changed
    // meanwhile are kept. A connector removed meanwhile raises "Connector not found".
    auto storing = updateConnectorSettings(id, detected.delimiter, detected.encoding);
    co_await std::move(storing);
    co_return detected;
}

Task<ImportRunResult> InMemoryOnboardingService::runConnector(QString id, QString delimiter, bool dryRun,
                                                              QString encoding) {
    const auto self = shared_from_this();
    co_await load();
    ConnectorConfig connector = find(id);
    connector.delimiter = delimiter;
    connector.encoding = encoding;
    // The settings are stored before the source is examined, so they stay even when the source is
    // then refused, and for a dry run too.
    auto storing = store(connector);
    co_await std::move(storing);
    auto examining = runInBackground([connector, dryRun] { return examineSource(connector, dryRun); });
    co_return co_await std::move(examining);
}

const Provider<std::shared_ptr<OnboardingService>>
    onboardingServiceProvider(QStringLiteral("onboardingServiceProvider"),
                              [](Ref&) -> std::shared_ptr<OnboardingService> {
                                  return std::make_shared<InMemoryOnboardingService>(
                                      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
                              });

} // namespace vemlok
