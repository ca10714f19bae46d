#pragma once

#include "presentation/features/compliance/compliance_entry.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/compliance/mbid_criteria_index.h"

#include <QFrame>
#include <QSet>

#include <functional>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QPushButton;

namespace vemlok {

class ProviderContainer;
struct WorkOrder;
template <typename T>
class BoundTask;
template <typename T>
class Task;

namespace compliance {

// What an entry's controls call, already bound to the card's record.
struct EntryCallbacks {
    using EntryAction = std::function<void(const ComplianceEntry&)>;
    EntryAction onShowCommit;
    EntryAction onSetNextDue;
    EntryAction onEdit;
    EntryAction onDelete;
    EntryAction onCreateCommit;
    // A tile opened or closed: the screen keeps which entries are open.
    std::function<void(const QString& entryId, bool open)> onToggled;
};

// One compliance entry on a card: one line, and the details while it is open. The controls that
// change the entry's open work order follow what the user may do with that order.
class ComplianceEntryTile final : public QFrame {
public:
    ComplianceEntryTile(ProviderContainer& container, ComplianceEntry entry, bool readOnly, bool companyWide,
                        WorkorderRights orderRights, EntryCallbacks callbacks, bool expanded,
                        QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillDetails();
    void fadeDetails();
    Task<void> openLinkedWorkOrder();
    Task<void> deleteLinkedWorkOrder();
    BoundTask<void> confirmAndDelete(WorkOrder order);
    BoundTask<void> withLinkedWorkOrder(QString failurePrefix, std::function<Task<void>(WorkOrder)> work);

    ProviderContainer& m_container;
    ComplianceEntry m_entry;
    bool m_readOnly;
    WorkorderRights m_orderRights;
    EntryCallbacks m_callbacks;
    bool m_expanded;
    QColor m_borderColor;
    QPushButton* m_more;
    QWidget* m_details = nullptr;
    bool m_detailsFilled = false;
    QPropertyAnimation* m_fade = nullptr;
};

// What a card shows. The company-wide card has `companyWide` set and maybe no record yet.
struct ComplianceCardData {
    bool companyWide = false;
    std::optional<PropertyWebsiteRecord> record;
    // The entries the card lists (a property's own, after the filters).
    QList<ComplianceEntry> entries;
    // The company-wide record's entries, which count towards a property's Miljöbyggnad pills.
    QList<ComplianceEntry> companyWideEntries;
    bool readOnly = false;
    // What the user may do with the work orders of the card's checks.
    WorkorderRights orderRights;
    // "Gäller samtliga fastigheter", with the company's name when several companies are in view.
    QString companyWideTitle = QStringLiteral("Gäller samtliga fastigheter");
    bool canCreateCommit = false;
    bool followsMiljobyggnad = true;
    bool exportingMiljobyggnad = false;
    QSet<QString> openEntryIds;
};

struct CardCallbacks {
    EntryCallbacks entry;
    std::function<void()> onAdd;
    std::function<void()> onExportMiljobyggnad;
    // The obligatory pill: the card's counted entries go with it.
    std::function<void()> onShowObligatory;
};

// A card of the compliance list: the company-wide checks, or one property's.
class ComplianceCard final : public QFrame {
public:
    ComplianceCard(ProviderContainer& container, ComplianceCardData data, CardCallbacks callbacks,
                   QWidget* parent = nullptr);

    const ComplianceCardData& data() const { return m_data; }

private:
    QWidget* buildHeader(const QList<ComplianceEntry>& own, const QList<ComplianceEntry>& counted,
                         bool miljobyggnad);
    QWidget* buildFooter(const QList<ComplianceEntry>& own, bool miljobyggnad);

    ComplianceCardData m_data;
    CardCallbacks m_callbacks;
};

// The entries a property card lists: without the company-wide Miljöbyggnad ones.
QList<ComplianceEntry> ownCardEntries(const QList<ComplianceEntry>& entries,
                                      const MbidCriteriaIndex& criteria);
// "I fas", "n avvikelse(r)", "Saknar lagdata" or "Inga poster".
QString cardStatusText(const QList<ComplianceEntry>& entries, bool companyWide, Timestamp now);
// "Obligatoriska: 3/15 • kvar 12".
QString obligatoryPillText(int done, int total);
// Some entry's category or programme is "miljobyggnad".
bool hasMiljobyggnadEntries(const QList<ComplianceEntry>& entries);

} // namespace compliance
} // namespace vemlok
