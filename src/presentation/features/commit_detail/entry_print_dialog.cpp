/*
 * Hands a PDF to the print dialog together with an unturned page preview, and gives the dialog its
 * save routine as a callback.
 */
#include "presentation/features/commit_detail/entry_print_dialog.h"

#include "core/async/task.h"
#include "presentation/features/commit_detail/attachment_viewer_dialog.h"
#include "presentation/features/commit_detail/pdf_document_view.h"
#include "presentation/widgets/print_pdf_dialog.h"

namespace vemlok {

Task<void> printEntryPdfBytes(const QWidget* context, QString fileName, QByteArray pdf) {
    // The preview takes a copy that shares the data, so pdf can still be moved into the dialog.
    auto* preview = new PdfDocumentView(pdf, 0);
    return PrintPdfDialog::show(context, std::move(pdf), std::move(fileName), preview, saveEntryPdfBytes);
}

Task<void> saveEntryPdfBytes(const QWidget* context, QString fileName, QByteArray pdf) {
    return saveAttachmentBytes(context, pdfFileNameOf(fileName), std::move(pdf));
}

} // namespace vemlok
