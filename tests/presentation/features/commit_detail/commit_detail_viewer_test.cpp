/*
 * Follows one PDF attachment from its tile through the viewer and the print dialog to the save
 * dialog, with a fake backend serving the file. The printer list is replaced by an empty one, so
 * the outcome does not depend on the machine's printers. Each step waits for the widget that the
 * one before it opens, and the end checks that closing the inner dialogs leaves the viewer open.
 */
#include "../search/commit_search_fixture.h"
#include "../search/sheet_test_support.h"
#include "pdf_fixtures.h"
#include "presentation/features/commit_detail/attachment_viewer_dialog.h"
#include "presentation/features/commit_detail/commit_detail_view.h"
#include "presentation/utils/printer_backend.h"
#include "presentation/widgets/print_pdf_dialog.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::Reply;
using test::waitUntil;

// No printers, so the entry print dialog offers saving only.
class NoPrinters final : public PrinterBackend {
public:
    Task<QList<PrinterEntry>> listPrinters() override { return makeReadyTask(QList<PrinterEntry>{}); }
    Task<bool> printPdf(QString, QByteArray, QString) override { return makeReadyTask(false); }
};

TEST(CommitDetailViewer, ATileOpensTheViewerWhosePrintGoesToTheEntryPrintDialog) {
    // The override goes in when the harness is built, so it is in place before anything can ask
    // for printers.
    test::CommitSearchHarness harness({printerBackendProvider.overrideWithValue(
        std::shared_ptr<PrinterBackend>(std::make_shared<NoPrinters>()))});
    harness.backend.route("GET", "/files/b.pdf",
                          [](const auto&) { return Reply::raw(test::makePdf(2), "application/pdf"); });
    harness.signIn(Role::forvaltare, "c1", {"c1"});
    Commit commit{.id = UniqueId(QStringLiteral("e1")),
                  .companyId = UniqueId(QStringLiteral("c1")),
                  .createdBy = UniqueId(QStringLiteral("u1")),
                  .propertyId = UniqueId(QStringLiteral("house")),
                  .date = Timestamp::local(2025, 3, 4, 10, 15, 42),
                  .transcript =
                      QStringLiteral("Besiktning.\n\nBilagor:\n- protokoll.pdf | url=/files/b.pdf")};
    auto* view = new CommitDetailView(harness.container(), commit, {}, {});
    harness.show(view, {900, 900});

    QWidget* tile = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tile = view->findChild<QWidget*>("commitDetailTile")) != nullptr; }));
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(20, 20));
    AttachmentViewerDialog* viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (viewer = harness.window()->findChild<AttachmentViewerDialog*>()); }));
    auto* subtitle = viewer->findChild<QLabel*>("viewerSubtitle");
    // The page count is known only once the document has been fetched and read, so this also waits
    // for the download.
    ASSERT_TRUE(waitUntil([&] { return subtitle->text() == "PDF-dokument • 2 sidor"; }));
    // The tile's preview and the viewer share one download.
    const auto requests = harness.backend.requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const auto& r) { return r.path == "/files/b.pdf"; }),
              1);

    viewer->findChild<QToolButton*>("viewerPrint")->click();
    PrintPdfDialog* print = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (print = harness.window()->findChild<PrintPdfDialog*>()); }));
    // With an empty printer list the destination settles on saving as PDF, which is what makes the
    // confirm button lead to a file dialog.
    ASSERT_TRUE(waitUntil([&] { return print->destination() == saveAsPdfDestination; }));
    // Confirm is pressed only after a page is shown, when the document is ready.
    ASSERT_TRUE(waitUntil([&] { return print->findChild<QWidget*>("pdfDocumentPage") != nullptr; }));
    print->findChild<QPushButton*>("printConfirm")->click();
    QFileDialog* save = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (save = harness.window()->findChild<QFileDialog*>("exportSaveDialog")); }));
    // The attachment's name is proposed as the file name. value(0) gives an empty string if
    // nothing is selected, so the check fails without reading past the list.
    EXPECT_TRUE(save->selectedFiles().value(0).endsWith("/protokoll.pdf"));
    // Cancelling writes no file, yet it closes the print dialog as well.
    save->reject();
    ASSERT_TRUE(waitUntil([&] { return harness.window()->findChild<PrintPdfDialog*>() == nullptr; }));
    EXPECT_NE(harness.window()->findChild<AttachmentViewerDialog*>(), nullptr);
}

} // namespace
} // namespace vemlok
