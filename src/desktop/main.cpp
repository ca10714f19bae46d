/*
 * Sets up the Qt application, reads the command line, shows the main window and starts the program
 * on a provider container before entering the event loop. Startup is a detached task, so main()
 * goes straight on to exec(). Teardown order matters: first the widgets, then the resumes still
 * pending, and last the container, which is destroyed as main() returns.
 */
#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "desktop/app_startup.h"
#include "desktop/desktop_notification_service.h"
#include "desktop/window_placement.h"
#include "presentation/routing/start_location.h"
#include "presentation/widgets/unfocused_wheel_guard.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QWidget>

#include <memory>

int main(int argc, char* argv[]) {
    using namespace vemlok;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vemlok Desktop"));
    QCommandLineParser arguments;
    const QCommandLineOption route(QStringLiteral("route"),
                                   QStringLiteral("Sökväg att öppna efter inloggningen, t.ex. /branding."),
                                   QStringLiteral("sökväg"));
    arguments.addOption(route);
    arguments.addHelpOption();
    // Ends the process itself on --help or an unknown option, so no window appears then.
    arguments.process(app);
    installUnfocusedWheelGuard(app);

    auto window = std::make_unique<QWidget>();
    prepareMainWindow(*window);

    // With `--route /branding` the start location holds "/branding"; without the option it is
    // nullopt.
    ProviderContainer container(
        {notificationServiceProvider.overrideWith([](Ref& ref) -> std::shared_ptr<NotificationService> {
             return ref.watch(desktopNotificationServiceProvider);
         }),
         startLocationProvider.overrideWithValue(
             arguments.isSet(route) ? std::optional(arguments.value(route)) : std::nullopt)});
    startApplication(container, *window).detach();
    quitAfterClosedReport(*window);
    const int status = app.exec();
    // The widgets go before the container whose providers they watch; work still waiting for the
    // loop is freed, not left behind.
    window.reset();
    detail::discardPendingResumes();
    return status;
}
