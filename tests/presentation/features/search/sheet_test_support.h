#pragma once

#include "../../screen_harness.h"

#include <QDir>
#include <QTest>

namespace vemlok::test {

// Runs the event loop until the predicate holds; false after five seconds.
template <typename Predicate>
bool waitUntil(Predicate predicate) {
    return QTest::qWaitFor(predicate, 5000);
}

// Saves the window as <name>.png into the folder VEMLOK_SCREENSHOT_DIR names; without it, nothing.
inline void saveScreenshot(const ScreenHarness& harness, const QString& name) {
    const QString folder = qEnvironmentVariable("VEMLOK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTest::qWait(300);
    QDir().mkpath(folder);
    harness.window()->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace vemlok::test
