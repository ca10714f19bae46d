#pragma once

#include "shared/services/property/property_models.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListView;
class QPushButton;

namespace vemlok {

template <typename T>
class Task;
class ProviderContainer;
class TextField;

// What a record is found by in the pickers: name, source URL, full address, aliases and object
// number, lower-cased and joined by blanks.
QString propertyPickerSearchText(const PropertyWebsiteRecord& record);

// A record as the pickers hold it, with what filtering needs worked out once.
struct PropertyPickerEntry {
    PropertyWebsiteRecord record;
    QString searchText;
    bool apartment = false;
};

// The records in picker order: by lower-cased name, code unit by code unit (so Ä, Å and Ö follow Z).
QList<PropertyPickerEntry> sortedPropertyPickerEntries(const QList<PropertyWebsiteRecord>& records);

struct PropertyPickerFilter {
    QString search;
    bool showProperties = true;
    bool showApartments = true;
};

inline constexpr int propertyPickerRowLimit = 100;

// The indexes into `sorted` of the rows shown: allowed kind, the search as a substring, at most
// `propertyPickerRowLimit`.
QList<int> propertyPickerRows(const QList<PropertyPickerEntry>& sorted, const PropertyPickerFilter& filter);

// Turning one kind chip on or off; the other comes on when both would be off.
void togglePropertyPickerKind(bool& mine, bool& other, bool on);

// Company names by id, given to a picker whose records are of more than one company: each row then
// names its record's company (by id when the company has no name).
using PickerCompanyNames = std::optional<QHash<QString, QString>>;

// The lines of a row: name, street, object number, kind, and the company when names are given.
QString propertyPickerRowText(const PropertyPickerEntry& entry, const PickerCompanyNames& companyNames);

// The rows of a picker; in the multiple picker each carries a tick, kept by fingerprint.
class PropertyPickerModel final : public QAbstractListModel {
public:
    PropertyPickerModel(QList<PropertyPickerEntry> sorted, bool checkable, PickerCompanyNames companyNames,
                        QObject* parent = nullptr);

    void setFilter(const PropertyPickerFilter& filter);
    const PropertyPickerEntry& entryAt(int row) const { return m_sorted.at(m_rows.at(row)); }
    QStringList selectedIds() const { return m_selectedIds; }
    void setSelectedIds(QStringList ids) { m_selectedIds = std::move(ids); }
    void toggle(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<PropertyPickerEntry> m_sorted;
    QList<int> m_rows;
    bool m_checkable;
    PickerCompanyNames m_companyNames;
    QStringList m_selectedIds;
};

// The list inside a picker sheet: search, kind chips, rows. The single form hands back the tapped
// record; the multiple form ticks rows and hands back the ticked records with "Klar".
class PropertyPickerList final : public QWidget {
    Q_OBJECT

public:
    PropertyPickerList(const QList<PropertyWebsiteRecord>& records,
                       std::function<void(const PropertyWebsiteRecord&)> onChosen,
                       PickerCompanyNames companyNames = std::nullopt, QWidget* parent = nullptr);
    PropertyPickerList(const QList<PropertyWebsiteRecord>& records, const QStringList& selectedIds,
                       std::function<void(const QList<PropertyWebsiteRecord>&)> onDone,
                       PickerCompanyNames companyNames = std::nullopt, QWidget* parent = nullptr);

    PropertyPickerModel* model() const { return m_model; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PropertyPickerList(const QList<PropertyWebsiteRecord>& records, bool multiple, bool showApartments,
                       PickerCompanyNames companyNames, QWidget* parent);
    // What a click on a row, or Return on the highlighted one, does.
    void setRowAction(std::function<void(int row)> action);
    void refresh();
    void toggleKind(bool properties, bool on);

    QHash<QString, PropertyWebsiteRecord> m_recordsById;
    PropertyPickerFilter m_filter;
    PropertyPickerModel* m_model;
    TextField* m_search;
    QPushButton* m_propertiesChip;
    QPushButton* m_apartmentsChip;
    QPushButton* m_done = nullptr;
    QListView* m_view;
    QLabel* m_empty;
    std::function<void(int row)> m_rowAction;
};

// Both pickers name each row's company when the visible records are of more than one company.
// Lets the user choose one visible record; none when the sheet is dismissed, nothing can be offered or
// the context is gone before the list arrives.
Task<std::optional<PropertyWebsiteRecord>> pickPropertyRecord(QPointer<const QWidget> context,
                                                              ProviderContainer& container);

// Lets the user tick further records; `excludedIds` are not offered, `selectedIds` start ticked.
// None when the sheet is dismissed or nothing can be offered.
Task<std::optional<QList<PropertyWebsiteRecord>>>
pickAdditionalPropertyRecords(QPointer<const QWidget> context, ProviderContainer& container,
                              QSet<QString> excludedIds, QStringList selectedIds);

} // namespace vemlok
