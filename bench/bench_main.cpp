#include "presentation/utils/pdf_worker_client.h"
#include "shared/services/branding/branding_page_worker.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char* argv[]) {
    // Widgets are built offscreen unless a platform is asked for, so the figures do not depend on a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Benchmarks of asynchronous code need an event loop on the main thread; those of widgets need
    // the widget application.
    QApplication app(argc, argv);
    vemlok::setPdfWorkerCommand(QStringLiteral(VEMLOK_PDF_WORKER_PROGRAM));
    vemlok::setBrandingWorkerCommand(QStringLiteral(VEMLOK_BRANDING_WORKER_PROGRAM));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
