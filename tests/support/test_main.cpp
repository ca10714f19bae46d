#include "core/async/task.h"
#include "presentation/utils/pdf_worker_client.h"
#include "shared/services/branding/branding_page_worker.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lets the work a test set off end before the next test starts: queued resumptions run and
// objects deleted later go, so nothing a test started outlives it unseen.
class DrainEventsAfterEachTest final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int round = 0; round < 10; ++round) {
            vemlok::detail::runPendingResumes();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

} // namespace

int main(int argc, char* argv[]) {
    // Widgets are built offscreen, so tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Whatever a test leaves in the user's folders (the documents folder holds the local database)
    // goes to a home of this process's own, so parallel test processes and the real user stay apart.
    const QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_DOCUMENTS_DIR");
    QApplication app(argc, argv);
    vemlok::setPdfWorkerCommand(QStringLiteral(VEMLOK_PDF_WORKER_PROGRAM));
    vemlok::setBrandingWorkerCommand(QStringLiteral(VEMLOK_BRANDING_WORKER_PROGRAM));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainEventsAfterEachTest);
    const int status = RUN_ALL_TESTS();
    // Work still waiting for a loop that will not run again is freed, as the application does.
    vemlok::detail::discardPendingResumes();
    return status;
}
