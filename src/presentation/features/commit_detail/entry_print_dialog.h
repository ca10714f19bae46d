#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

namespace vemlok {

template <typename T>
class Task;

// The entry detail view's print handler: the entry print dialog for a printable PDF, with the
// attachment viewer's page view as preview and saveEntryPdfBytes as its save routine. Completes when
// the dialog has closed.
Task<void> printEntryPdfBytes(const QWidget* context, QString fileName, QByteArray pdf);

// Saves the PDF as an attachment is saved, its name ending with ".pdf".
Task<void> saveEntryPdfBytes(const QWidget* context, QString fileName, QByteArray pdf);

} // namespace vemlok
