#pragma once

#include "shared/services/property/property_models.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace vemlok {
class ActionRowList;
class AdminConsole;
template <typename T>
class AsyncValue;
class PickedFileCard;
class ProgressCircle;
class TextField;
class WidgetRef;
template <typename T>
class BoundTask;
template <typename T>
class Task;
} // namespace vemlok

namespace vemlok::inventory_import {

class InventoryImportState;

// The console's "Fastighetsdata": fills the selected company's inventory from an uploaded CSV or
// JSON file or from a web page the backend analyses, and shows the company's first properties and
// units with the ways to add, manage and remove properties. The inventory's reloads update it in
// place: the typed link, the chosen file and the scroll position stay.
class InventoryImportSection final : public QWidget {
    Q_OBJECT

public:
    explicit InventoryImportSection(AdminConsole& console, QWidget* parent = nullptr);
    ~InventoryImportSection() override;

    InventoryImportState& state() const { return *m_state; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildModeSelector();
    QWidget* buildUploadControls();
    QWidget* buildLinkControls();
    QWidget* buildInventoryPreview();
    void render();
    void renderInventory();
    // The selected company's properties in inventory order, at most `limit` of them (-1: all).
    QList<PropertyWebsiteRecord> companyProperties(qsizetype limit = -1) const;
    BoundTask<void> pickDataFile();
    BoundTask<void> clearInventory();

    AdminConsole& m_console;
    std::unique_ptr<WidgetRef> m_ref;
    QColor m_errorColour;
    InventoryImportState* m_state;
    // The latest states of the two inventory providers; none before their first report.
    std::unique_ptr<AsyncValue<QList<PropertyWebsiteRecord>>> m_properties;
    std::unique_ptr<AsyncValue<QList<UnitInventoryRecordModel>>> m_units;
    bool m_clearing = false;

    QWidget* m_modeSelector;
    QPushButton* m_fileMode;
    QPushButton* m_linkMode;
    QLabel* m_importIntro;
    QLabel* m_importRefused;
    QWidget* m_uploadControls;
    QPushButton* m_pick;
    QPushButton* m_upload;
    ProgressCircle* m_uploadSpinner;
    QPushButton* m_clearFile;
    PickedFileCard* m_fileCard;
    QWidget* m_uploadBanner;
    QLabel* m_uploadSummary;

    QWidget* m_linkControls;
    TextField* m_link;
    QPushButton* m_linkImport;
    ProgressCircle* m_linkSpinner;
    QPushButton* m_linkClear;
    QWidget* m_linkSummary;
    QLabel* m_linkMessage;
    QLabel* m_linkCounts;
    QWidget* m_linkPreviewBox;
    ActionRowList* m_linkPreview;

    QBoxLayout* m_previewHeader;
    QWidget* m_previewButtons;
    QLabel* m_propertiesTitle;
    QPushButton* m_addProperty;
    QPushButton* m_manage;
    QPushButton* m_clearAll;
    ProgressCircle* m_clearSpinner;
    ProgressCircle* m_propertiesLoading;
    QLabel* m_propertiesMessage;
    ActionRowList* m_propertyList;
    QLabel* m_unitsTitle;
    ProgressCircle* m_unitsLoading;
    QLabel* m_unitsMessage;
    ActionRowList* m_unitList;
};

} // namespace vemlok::inventory_import
