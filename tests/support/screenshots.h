#pragma once

#include "presentation/theming/app_theme.h"
#include "presentation/theming/branding_state.h"
#include "presentation/theming/theme_style.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace vemlok::test {

// Pictures of screens for a look by eye: saved as PNG files into VEMLOK_SCREENSHOT_DIR when it is
// set, in the application's light theme. Tests skip when it is not set:
//     Screenshots shots;
//     if (!shots.enabled())
//         GTEST_SKIP() << shots.skipReason();
class Screenshots final {
public:
    Screenshots()
        : m_folder(qEnvironmentVariable("VEMLOK_SCREENSHOT_DIR")) {
        if (enabled())
            applyTheme(*qApp, appThemeFor(BrandingState{}).light);
    }

    bool enabled() const { return !m_folder.isEmpty(); }
    static const char* skipReason() { return "VEMLOK_SCREENSHOT_DIR is not set"; }

    void save(QWidget* widget, const QString& name) const {
        EXPECT_TRUE(widget->grab().save(m_folder + QLatin1Char('/') + name + QLatin1String(".png")))
            << name.toStdString();
    }

private:
    QString m_folder;
};

} // namespace vemlok::test
