#pragma once

#include "presentation/features/compliance/compliance_screen_rules.h"

#include <QBoxLayout>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vemlok::compliance {

// Children side by side from `breakpoint` pixels of width up, else one under the other.
class BreakpointRow final : public QWidget {
public:
    explicit BreakpointRow(int breakpoint, QWidget* parent = nullptr);
    void add(QWidget* child, int stretch = 1);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_breakpoint;
    QBoxLayout* m_layout;
};

// How a filter changed: typed into a search field, or picked in the drop-down or with a chip.
enum class FilterChange { typed, picked };

// The property drop-down, the two search fields and the chips.
class ComplianceFilterBlock final : public QWidget {
public:
    // `changed` runs after every change of a filter.
    explicit ComplianceFilterBlock(std::function<void(FilterChange)> changed, QWidget* parent = nullptr);

    // The drop-down lists the models; the wording follows the authority flag.
    void setModels(const QList<PropertyComplianceModel>& models, bool authority);
    const ComplianceFilters& filters() const { return m_filters; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    void sync();
    void applyWording();

    std::function<void(FilterChange)> m_changed;
    ComplianceFilters m_filters;
    bool m_authority = false;
    bool m_wide = true;
    QLineEdit* m_propertyField;
    QLineEdit* m_controlField;
    QComboBox* m_property;
    QLabel* m_propertyLabel;
    QWidget* m_propertyBox;
    QPushButton* m_deviations;
    QPushButton* m_upcoming;
    QPushButton* m_missing;
    QList<QPushButton*> m_greenLoan;
    QGridLayout* m_grid;
};

QWidget* buildSummaryRow(const ComplianceSummaryCounts& counts, const QColor& brandColor, bool authority);
// The count line while loading, failed or with the number; the index line when known.
struct DataOverview {
    QString countLine;
    QString indexLine;
};
QWidget* buildDataOverviewCard(const DataOverview& overview, bool authority);
QWidget* buildTimelineSection(const QList<ComplianceTimelineEntry>& rows);

struct AdminActions {
    bool creatingSummary = false;
    bool creatingEvidence = false;
    std::function<void()> onSummary;
    std::function<void()> onEvidence;
    std::function<void()> onLogout;
};
QWidget* buildAdminSection(const AdminActions& actions);

// "Alla fastigheter visar Miljöbyggnad-poäng." or "k av n fastigheter går mot Miljöbyggnad."
QString miljobyggnadStatusLine(const QList<PropertyComplianceModel>& models,
                               const std::optional<QSet<QString>>& followed);
QWidget* buildMiljobyggnadCard(const QString& statusLine, bool canPick, std::function<void()> onPick);

// The private customer's one property.
struct PrivateEntryActions {
    std::function<void(const ComplianceEntry&)> onComplete;
    std::function<void(const ComplianceEntry&)> onEdit;
    std::function<void(const ComplianceEntry&)> onDelete;
};
QWidget* buildPrivateBody(const QList<PropertyComplianceModel>& models,
                          const std::optional<QString>& lockedPropertyId, const PrivateEntryActions& actions);

} // namespace vemlok::compliance
