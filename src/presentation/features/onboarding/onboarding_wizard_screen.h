#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vemlok {

class ProviderContainer;
class TextField;
class WidgetRef;
struct ConnectorConfig;
struct CsvSettings;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// "/onboarding": sets up import connectors (source, field mapping, CSV settings), detects their CSV
// settings and runs them, showing the last run with sample rows.
class OnboardingWizardScreen final : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingWizardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~OnboardingWizardScreen() override;

private:
    struct MappingRow {
        QWidget* row;
        QLineEdit* source;
        QLineEdit* target;
    };

    void addMappingRow(const QString& source = {});
    void removeMappingRow(QWidget* row);
    void autofillHeadings();
    void renderConnectors();
    void renderLastRun();
    void renderPermission();
    QWidget* makeCard(const ConnectorConfig& connector);

    BoundTask<void> refresh();
    BoundTask<void> addConnector();
    BoundTask<void> changeSettings(QString id, std::optional<QString> delimiter,
                                   std::optional<QString> encoding);
    // Detects the connector's settings and stores them; none when its source was refused, which the
    // user is told.
    BoundTask<std::optional<CsvSettings>> detectAndStore(QString id);
    BoundTask<void> detect(QString id);
    BoundTask<void> run(QString id, bool dryRun);
    BoundTask<void> remove(QString id);

    std::unique_ptr<WidgetRef> m_ref;
    TextField* m_location;
    QComboBox* m_type;
    QVBoxLayout* m_mappingRows;
    QList<MappingRow> m_rows;
    QPushButton* m_add;
    QVBoxLayout* m_cards;
    QWidget* m_lastRun;
};

} // namespace vemlok
