#pragma once

#include "../../screen_harness.h"
#include "screenshots.h"
#include "wait_until.h"

#include <QTest>

namespace vemlok::test {

// Saves the window as <name>.png when screenshots are asked for (see Screenshots).
inline void saveScreenshot(const ScreenHarness& harness, const QString& name) {
    const Screenshots shots;
    if (!shots.enabled())
        return;
    QTest::qWait(300);
    shots.save(harness.window(), name);
}

} // namespace vemlok::test
