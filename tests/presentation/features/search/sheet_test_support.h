#pragma once

#include "../../screen_harness.h"
#include "presentation/theming/app_theme.h"
#include "presentation/theming/branding_state.h"
#include "presentation/theming/theme_style.h"

#include <QDir>
#include <QTest>

namespace vemlok::test {

// Runs the event loop until the predicate holds; false after five seconds.
template <typename Predicate>
bool waitUntil(Predicate predicate) {
    return QTest::qWaitFor(predicate, 5000);
}

// Saves the window, in the application's theme, as <name>.png into the folder VEMLOK_SCREENSHOT_DIR
// names; without it, nothing.
inline void saveScreenshot(const ScreenHarness& harness, const QString& name) {
    const QString folder = qEnvironmentVariable("VEMLOK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    applyTheme(*qApp, appThemeFor(BrandingState{}).light);
    QTest::qWait(300);
    QDir().mkpath(folder);
    harness.window()->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace vemlok::test
