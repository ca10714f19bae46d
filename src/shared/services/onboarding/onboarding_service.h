#pragma once

#include "core/async/serial_queue.h"
#include "core/async/shared_task.h"
#include "core/providers/provider.h"
#include "shared/services/onboarding/connector_config.h"
#include "shared/services/onboarding/csv_source.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vemlok {

template <typename T>
class Task;

// A CSV source larger than this is refused: reading it would take too long.
inline constexpr qint64 maxCsvSourceBytes = qint64(1) << 30;

// A connector's source that is not read, with the message for the user.
class RefusedSource final : public std::runtime_error {
public:
    explicit RefusedSource(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Keeps the import connectors, detects a CSV source's settings and runs a connector. A run imports
// nothing: it stores the settings, counts the source's duplicate rows and, as a dry run, previews it.
class OnboardingService {
public:
    virtual ~OnboardingService() = default;

    // The connectors sorted by id, once the stored ones are read.
    virtual Task<QList<ConnectorConfig>> listConnectors() = 0;
    virtual Task<ConnectorConfig> addConnector(ConnectorSourceType type, QString location,
                                               FieldMapping mapping) = 0;
    // An unknown id is no error.
    virtual Task<void> removeConnector(QString id) = 0;
    // The operations below raise std::invalid_argument "Connector not found" for an unknown id.
    virtual Task<ConnectorConfig> updateConnectorSettings(QString id, std::optional<QString> delimiter,
                                                          std::optional<QString> encoding) = 0;
    // A csv connector's file decides; any other connector answers its stored settings. A file that
    // cannot be read fails the detection; one that is no regular file or larger than
    // maxCsvSourceBytes raises RefusedSource, as it does for a run.
    virtual Task<CsvSettings> detectCsvSettings(QString id) = 0;
    virtual Task<ImportRunResult> runConnector(QString id, QString delimiter, bool dryRun,
                                               QString encoding) = 0;
};

// Holds the connectors in memory and in "onboarding_connectors.json" in the given folder. An element
// of the file that cannot be read is kept as it is and written back with the others.
class InMemoryOnboardingService final : public OnboardingService,
                                        public std::enable_shared_from_this<InMemoryOnboardingService> {
public:
    explicit InMemoryOnboardingService(QString folder);

    Task<QList<ConnectorConfig>> listConnectors() override;
    Task<ConnectorConfig> addConnector(ConnectorSourceType type, QString location,
                                       FieldMapping mapping) override;
    Task<void> removeConnector(QString id) override;
    Task<ConnectorConfig> updateConnectorSettings(QString id, std::optional<QString> delimiter,
                                                  std::optional<QString> encoding) override;
    Task<CsvSettings> detectCsvSettings(QString id) override;
    Task<ImportRunResult> runConnector(QString id, QString delimiter, bool dryRun, QString encoding) override;

    QString filePath() const;

private:
    Task<void> load();
    Task<void> save();
    // Replaces a held connector and saves, when it changed.
    Task<void> store(ConnectorConfig connector);
    const ConnectorConfig& find(const QString& id) const;
    void put(ConnectorConfig connector);

    QString m_folder;
    QList<ConnectorConfig> m_connectors;
    QList<nlohmann::ordered_json> m_unreadable;
    std::optional<SharedTask<bool>> m_loading;
    SerialQueue m_writes;
};

// One service for the run, in the application's data folder.
extern const Provider<std::shared_ptr<OnboardingService>> onboardingServiceProvider;

} // namespace vemlok
