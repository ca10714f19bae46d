#pragma once

#include "presentation/features/admin/users/picked_file.h"
#include "shared/services/ingestion/ingestion_models.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace vemlok {
class AdminConsole;
class DroppedFile;
template <typename T>
class Task;
} // namespace vemlok

namespace vemlok::inventory_import {

// Which import controls the section shows.
enum class IngestionInputMode { File, Link };

// The state of the console's inventory import for its selected company: the data file chosen for
// upload with the last upload's result, and the last link import's findings. Each mode keeps its own
// results when the other is shown. Every change is announced by changed().
class InventoryImportState final : public QObject {
    Q_OBJECT

public:
    // Shows a short message to the user.
    using Messenger = std::function<void(const QString&)>;

    InventoryImportState(AdminConsole& console, Messenger messenger, QObject* parent = nullptr);
    ~InventoryImportState() override;

    IngestionInputMode mode() const { return m_mode; }
    void setMode(IngestionInputMode mode);

    const std::optional<PickedFile>& dataFile() const { return m_dataFile; }
    bool isUploadBusy() const { return m_uploadBusy; }
    const std::optional<IngestionUploadResult>& lastUpload() const { return m_lastUpload; }
    void setDataFile(PickedFile file);
    void clearPendingUpload();
    // The first of the dropped files, when it is a CSV or JSON file that can be read.
    Task<void> readDroppedFiles(QList<DroppedFile> files);
    Task<void> uploadDataFile();

    bool isLinkBusy() const { return m_linkBusy; }
    const QList<IngestionPreviewRecordModel>& linkPreview() const { return m_linkPreview; }
    std::optional<int> linkPropertyCount() const { return m_linkPropertyCount; }
    std::optional<int> linkUnitCount() const { return m_linkUnitCount; }
    const std::optional<QString>& linkMessage() const { return m_linkMessage; }
    void clearLinkResults();
    // Has the backend analyse the page, saves it as the company's source (the one already stored for
    // the same address, else a new one) and runs it at once.
    Task<void> importFromWebsite(QString address);

signals:
    void changed();

private:
    AdminConsole& m_console;
    Messenger m_messenger;
    IngestionInputMode m_mode = IngestionInputMode::File;
    std::optional<PickedFile> m_dataFile;
    bool m_uploadBusy = false;
    std::optional<IngestionUploadResult> m_lastUpload;
    bool m_linkBusy = false;
    QList<IngestionPreviewRecordModel> m_linkPreview;
    std::optional<int> m_linkPropertyCount;
    std::optional<int> m_linkUnitCount;
    std::optional<QString> m_linkMessage;
};

// The data files the upload takes.
const QStringList& dataFileExtensions();

} // namespace vemlok::inventory_import
