/*
 * Drives the print dialog from opening to closing with scripted printers and a save routine that
 * only records names, and checks the preview and the painting onto a printer separately. Opening a
 * dialog waits until its controls are visible and its destinations are filled; the tests then
 * click the controls, let the event loop run, and look at the recorded jobs, the messages and the
 * task that ends when the dialog closes. Since the printers' answers are tasks, a test can refuse
 * a copy, fail it or hold it halfway.
 */
#include "../screen_harness.h"
#include "pdf_fixtures.h"
#include "pdf_inspection.h"
#include "presentation/utils/pdf_raster.h"
#include "presentation/utils/printer_backend.h"
#include "presentation/widgets/print_pdf_dialog.h"
#include "presentation/widgets/print_pdf_preview.h"
#include "presentation/widgets/snack_bar.h"
#include "screenshots.h"

#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

namespace vemlok {
namespace {

using test::makePdf;

// Printers without a printer: the list and each job's answer are scripted.
class FakePrinters final : public PrinterBackend {
public:
    // A test replaces this before it opens the dialog; with the default there are no printers and
    // only saving is left.
    std::function<Task<QList<PrinterEntry>>()> list = [] { return makeReadyTask(QList<PrinterEntry>{}); };
    // Gets the number of the copy, counted from 1 since the jobs were last cleared. True means
    // printed, false refused, and a failed task an error.
    std::function<Task<bool>(int job)> answer = [](int) { return makeReadyTask(true); };
    QStringList jobs;
    // Not owned. When set, it must point to a list that lives for as long as copies are printed.
    QStringList* order = nullptr;

    Task<QList<PrinterEntry>> listPrinters() override { return list(); }
    Task<bool> printPdf(QString printerId, QByteArray pdf, QString jobName) override {
        // One entry for each copy, as in "p-office|rapport.pdf". It is added before the answer is
        // asked for, so the size is already the number of this copy.
        jobs << printerId + QLatin1Char('|') + jobName;
        EXPECT_FALSE(pdf.isEmpty());
        if (order)
            order->append(QStringLiteral("copy %1").arg(jobs.size()));
        return answer(int(jobs.size()));
    }
};

// The first entry has a blank name but is marked as default, so it must be hidden and must not win
// the choice of default either; p-office is the next one marked.
const QList<PrinterEntry> threePrinters = {
    {"p-blank", "   ", true}, {"p-hall", "Hallen", false}, {"p-office", "Kontoret", true}};

class PrintPdfDialogTest : public ::testing::Test {
protected:
    PrintPdfDialogTest() { harness.show(page); }

    // Returns once the confirm button is visible and the destinations have arrived, since both
    // come only after the event loop has run. It can be called again in the same test when the
    // dialog before it has closed.
    PrintPdfDialog* open(const QString& fileName = QStringLiteral("rapport")) {
        const QByteArray pdf = makePdf(3);
        dialog = new PrintPdfDialog(page, pdf, fileName, new PrintPdfPreview(pdf), saveRoutine(), printers);
        // Kept in the fixture so that waitClosed can watch it; a new dialog replaces the task of
        // the one before.
        closed = dialog->openUntilClosed();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return find<QPushButton>("printConfirm")->isVisible() &&
                   find<QComboBox>("printDestination")->count() > 0;
        }));
        return dialog;
    }
    SavePdfRoutine saveRoutine() {
        // Finishes at once without writing a file, and notes the name exactly as the dialog hands
        // it over.
        return [this](const QWidget*, QString fileName, QByteArray) {
            saved << fileName;
            return makeReadyTask();
        };
    }
    template <typename T>
    T* find(const char* name) {
        // Null also when the dialog itself is gone, so a wait can ask again without touching a
        // deleted widget.
        return dialog ? dialog->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QStringList destinations() {
        QStringList items;
        auto* box = find<QComboBox>("printDestination");
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    void confirm() { find<QPushButton>("printConfirm")->click(); }
    bool waitClosed() {
        // Polls while events are handled, which the dialog needs to carry on after a click.
        return QTest::qWaitFor([&] { return closed.isReady(); });
    }
    // The message inside the dialog; the harness gives the one of the window behind it. A failure
    // that leaves the dialog open belongs here, a refusal that closes it belongs there.
    QString dialogSnackBar() { return dialog->findChild<SnackBarHost*>()->currentMessage(); }

    test::ScreenHarness harness;
    QWidget* page = new QWidget;
    std::shared_ptr<FakePrinters> printers = std::make_shared<FakePrinters>();
    // Turns null if the dialog is deleted, as it may be after closing.
    QPointer<PrintPdfDialog> dialog;
    Task<void> closed = makeReadyTask();
    QStringList saved;
};

TEST_F(PrintPdfDialogTest, BlankPrinterNamesAreHiddenAndTheDefaultIsChosen) {
    printers->list = [] { return makeReadyTask(threePrinters); };
    open();
    EXPECT_EQ(destinations(), QStringList({"Spara som PDF", "Hallen", "Kontoret"}));
    EXPECT_EQ(dialog->destination(), "p-office");
    EXPECT_EQ(find<QPushButton>("printConfirm")->text(), "Skriv ut");
    EXPECT_TRUE(find<QWidget>("printCopiesField")->isVisible());
    test::Screenshots shots;
    // The preview page is waited for only when pictures are taken, with a long limit as the
    // rendering may be slow.
    if (shots.enabled()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("printPreviewPage") != nullptr; }, 20000));
        shots.save(dialog, "print_pdf_dialog");
    }
}

TEST_F(PrintPdfDialogTest, WithoutADefaultTheFirstPrinterIsChosen) {
    printers->list = [] {
        return makeReadyTask(
            QList<PrinterEntry>{{"p-hall", "Hallen", false}, {"p-office", "Kontoret", false}});
    };
    open();
    EXPECT_EQ(dialog->destination(), "p-hall");
}

TEST_F(PrintPdfDialogTest, WithoutPrintersOnlySavingIsOffered) {
    // No printers, only a printer with a blank name, and a listing that fails must all lead to the
    // same dialog, without an error to the user.
    const std::function<Task<QList<PrinterEntry>>()> lists[] = {
        [] { return makeReadyTask(QList<PrinterEntry>{}); },
        [] {
            return makeReadyTask(QList<PrinterEntry>{{"p-blank", " ", true}});
        },
        [] { return makeFailedTask<QList<PrinterEntry>>(std::runtime_error("cups är nere")); }};
    for (const auto& list : lists) {
        printers->list = list;
        open();
        EXPECT_EQ(destinations(), QStringList({"Spara som PDF"}));
        EXPECT_EQ(dialog->destination(), saveAsPdfDestination);
        EXPECT_EQ(find<QPushButton>("printConfirm")->text(), "Spara");
        EXPECT_FALSE(find<QWidget>("printCopiesField")->isVisible());
        // Closes this dialog before the next round opens its own.
        find<QPushButton>("printCancel")->click();
        ASSERT_TRUE(waitClosed());
    }
}

TEST_F(PrintPdfDialogTest, CopiesStayBetweenOneAndNinetyNine) {
    printers->list = [] { return makeReadyTask(threePrinters); };
    open();
    auto* minus = find<QToolButton>("printCopiesMinus");
    auto* plus = find<QToolButton>("printCopiesPlus");
    EXPECT_FALSE(minus->isEnabled());
    EXPECT_TRUE(plus->isEnabled());
    // More clicks than there are steps: from 1 it takes 98 to reach 99, where the button is
    // disabled and the remaining clicks do nothing.
    for (int i = 0; i < 120; ++i)
        plus->click();
    EXPECT_EQ(dialog->copies(), 99);
    EXPECT_EQ(find<QLabel>("printCopies")->text(), "99");
    EXPECT_FALSE(plus->isEnabled());
    EXPECT_TRUE(minus->isEnabled());

    // Saving hides the copies but keeps their number.
    auto* box = find<QComboBox>("printDestination");
    box->setCurrentIndex(0);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // has to send it itself. Index 0 is saving and index 1 the first printer.
    emit box->activated(0);
    EXPECT_FALSE(find<QWidget>("printCopiesField")->isVisible());
    EXPECT_EQ(find<QPushButton>("printConfirm")->text(), "Spara");
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_TRUE(find<QWidget>("printCopiesField")->isVisible());
    EXPECT_EQ(dialog->copies(), 99);
}

TEST_F(PrintPdfDialogTest, TheJobNameEndsWithPdf) {
    printers->list = [] { return makeReadyTask(threePrinters); };
    // An ending already there is recognised whatever its case and kept as written; otherwise
    // ".pdf" is added.
    for (const auto& [given, job] :
         {std::pair{"rapport.PDF", "rapport.PDF"}, std::pair{"rapport", "rapport.pdf"}}) {
        printers->jobs.clear();
        open(QString::fromUtf8(given));
        confirm();
        ASSERT_TRUE(waitClosed());
        EXPECT_EQ(printers->jobs, QStringList({QStringLiteral("p-office|") + job}));
    }
    EXPECT_EQ(pdfFileNameOf("a.Pdf"), "a.Pdf");
    // Only the end of the name counts, so a ".pdf" in the middle does not spare it the ending.
    EXPECT_EQ(pdfFileNameOf("a.pdf.txt"), "a.pdf.txt.pdf");
}

TEST_F(PrintPdfDialogTest, ARefusedCopyStopsTheRestAndCloses) {
    printers->list = [] { return makeReadyTask(threePrinters); };
    // Three copies are asked for and the second is refused, so the third must never be sent and
    // two jobs are recorded.
    printers->answer = [](int job) { return makeReadyTask(job != 2); };
    open();
    find<QToolButton>("printCopiesPlus")->click();
    find<QToolButton>("printCopiesPlus")->click();
    confirm();
    ASSERT_TRUE(waitClosed());
    EXPECT_EQ(printers->jobs.size(), 2);
    EXPECT_EQ(harness.snackBar(), "Utskriften avbröts.");
}

TEST_F(PrintPdfDialogTest, AFailedJobKeepsTheDialogOpenAndUsable) {
    printers->list = [] { return makeReadyTask(threePrinters); };
    printers->answer = [](int) { return makeFailedTask<bool>(std::runtime_error("papperet är slut")); };
    open();
    confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogSnackBar().isEmpty(); }));
    EXPECT_EQ(dialogSnackBar(), "Utskrift misslyckades: papperet är slut");
    // Unlike a refusal, an error leaves the dialog open with its controls enabled, so the user can
    // try again or choose another destination.
    EXPECT_FALSE(closed.isReady());
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(find<QPushButton>("printConfirm")->isEnabled());
    EXPECT_TRUE(find<QComboBox>("printDestination")->isEnabled());
    EXPECT_EQ(harness.snackBar(), QString());
}

TEST_F(PrintPdfDialogTest, WhileBusyEveryControlIsDisabled) {
    printers->list = [] { return makeReadyTask(threePrinters); };
    // Its task stays unfinished until setValue, which holds the dialog in the middle of a copy
    // while the controls are checked.
    TaskSource<bool> held;
    printers->answer = [&held](int) { return held.task(); };
    open();
    find<QToolButton>("printCopiesPlus")->click();
    confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return printers->jobs.size() == 1; }));
    EXPECT_TRUE(dialog->isBusy());
    for (const char* name : {"printConfirm", "printCancel", "printClose", "printDestination",
                             "printCopiesMinus", "printCopiesPlus"})
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    held.setValue(true);
    ASSERT_TRUE(waitClosed());
}

TEST_F(PrintPdfDialogTest, OtherPdfWorkRunsBetweenTwoCopies) {
    printers->list = [] { return makeReadyTask(threePrinters); };
    QStringList order;
    printers->order = &order;
    TaskSource<bool> firstCopy;
    // Only the first copy is held; the second is answered at once.
    printers->answer = [&firstCopy](int job) { return job == 1 ? firstCopy.task() : makeReadyTask(true); };
    open();
    find<QToolButton>("printCopiesPlus")->click();
    confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 1; }));
    // Asks for the PDF lock while the first copy is still under way, so this work has to wait its
    // turn.
    Task<void> thumbnail = withPdfLock([&order]() -> Task<void> {
        order << QStringLiteral("thumbnail");
        co_return;
    });
    firstCopy.setValue(true);
    ASSERT_TRUE(waitClosed());
    EXPECT_TRUE(thumbnail.isReady());
    // The dialog must let go of the lock after each copy. If it held it for the whole run, the
    // thumbnail would come last.
    EXPECT_EQ(order, QStringList({"copy 1", "thumbnail", "copy 2"}));
}

TEST_F(PrintPdfDialogTest, SavingGoesThroughTheSaveRoutineAndCloses) {
    open(QStringLiteral("rapport"));
    confirm();
    ASSERT_TRUE(waitClosed());
    // The save routine gets the name without an ending; ".pdf" is added only for print jobs.
    EXPECT_EQ(saved, QStringList({"rapport"}));
    EXPECT_TRUE(printers->jobs.isEmpty());
}

TEST_F(PrintPdfDialogTest, AClickOnTheScrimCloses) {
    open();
    // The dialog widget also covers the scrim, so a click near its corner falls outside the panel.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(waitClosed());
}

// The preview of the generic dialog.
TEST(PrintPdfPreview, ShowsAtMostFortyPagesWithANote) {
    // The pages are capped at 40, and the note appears from exactly 40: 39 pages give 39 and no
    // note, 40 give 40 with the note, 100 give 40 with the note.
    for (const auto& [pages, shown] : {std::pair{39, 39}, std::pair{40, 40}, std::pair{100, 40}}) {
        PrintPdfPreview preview(makePdf(pages));
        // The wait ends as soon as one page exists, so the count right after it relies on the
        // pages being added together.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !preview.findChildren<QWidget*>("printPreviewPage").isEmpty(); }, 30000));
        EXPECT_EQ(preview.findChildren<QWidget*>("printPreviewPage").size(), shown) << pages;
        auto* note = preview.findChild<QLabel*>("printPreviewNote");
        EXPECT_EQ(note != nullptr, pages >= 40) << pages;
        if (note) {
            EXPECT_EQ(
                note->text(),
                "Förhandsvisningen visar de första 40 sidorna. Hela dokumentet skrivs ut eller sparas.");
        }
    }
}

TEST(PrintPdfPreview, UnreadableBytesShowAFailure) {
    // The constructor takes bytes that are no PDF without throwing; the failure shows up later as
    // a label in place of the pages.
    PrintPdfPreview preview(QByteArray("not a pdf"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return preview.findChild<QLabel*>("printPreviewFailure") != nullptr; }));
    EXPECT_EQ(preview.findChild<QLabel*>("printPreviewFailure")->text(), "PDF-filen kunde inte visas");
}

// The painting of the real printer path, into a PDF file instead of a printer.
TEST(QtPrinterPainting, PrintsEveryPageOnA4) {
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = folder.filePath(QStringLiteral("utskrift.pdf"));
    printer.setOutputFileName(path);
    // Pages of three different sizes go in, and each must come out on A4.
    ASSERT_TRUE(printPdfOnPrinter(
        makePdf(3, {QPageSize(QPageSize::A5), QPageSize(QPageSize::A4), QPageSize(QPageSize::Letter)}),
        QStringLiteral("rapport.pdf"), printer));
    EXPECT_EQ(printer.docName(), "rapport.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QSizeF> pages = test::pdfPageSizes(file.readAll());
    ASSERT_EQ(pages.size(), 3);
    for (const QSizeF& size : pages) {
        // A4 is 210 by 297 mm; at 72 points to the inch that is 210 / 25.4 * 72 = 595.28 and 297 /
        // 25.4 * 72 = 841.89. One point is allowed for rounding.
        EXPECT_NEAR(size.width(), 595.28, 1.0);
        EXPECT_NEAR(size.height(), 841.89, 1.0);
    }
}

TEST(QtPrinterPainting, UnreadableBytesFail) {
    QTemporaryDir folder;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("x.pdf")));
    // Here the error is thrown directly by the call, not carried by a task.
    EXPECT_THROW(printPdfOnPrinter(QByteArray("nope"), QStringLiteral("x.pdf"), printer), std::exception);
}

} // namespace
} // namespace vemlok
