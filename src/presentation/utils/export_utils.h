#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QByteArray;
class QWidget;

namespace vemlok {

template <typename T>
class Task;

class ExportUtils final {
public:
    // Asks where to save the bytes (the suggested name preset), writes them there replacing what is
    // there, and says "Sparat: " with the path, or "Kunde inte spara/dela: " with the error, in a
    // snack bar. Cancelling does nothing; failures never reach the caller.
    static Task<void> shareOrSaveBytes(QByteArray bytes, const QWidget* context, QString suggestedFileName);
};

// One entry of the save dialog's type list, such as "PDF" for "pdf".
struct FileTypeGroup final {
    QString label;
    QString extension;
};

struct SaveBytesRequest final {
    QString suggestedFileName;
    std::optional<FileTypeGroup> fileType;
    // The snack bar after a write: this lead and the path.
    QString savedLead;
    // The snack bar after a failure: this lead and the error.
    QString failedLead;
};

// Asks where to save the bytes and writes them there replacing what is there; the outcome is told in
// a snack bar while the context is present. Cancelling does nothing; failures never reach the caller.
Task<void> saveBytesWithDialog(const QWidget* context, QByteArray bytes, SaveBytesRequest request);

// The open dialog of the context's window for several existing files, limited to `extensions`
// (lower case, no dot, the list named `filterLabel` when given) unless empty; the chosen paths in
// the dialog's order, empty when cancelled.
Task<QStringList> askOpenFiles(const QWidget* context, const QString& objectName,
                               const QStringList& extensions = {}, const QString& filterLabel = {});

} // namespace vemlok
