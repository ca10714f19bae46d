#pragma once

#include "presentation/theming/app_theme.h"
#include "presentation/theming/branding_state.h"
#include "presentation/theming/theme_style.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTest>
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

    // The widget as the user sees it, with the toolkit dialogs that stand above its window (they are
    // windows of their own, so a grab of the widget alone leaves them out).
    void save(QWidget* widget, const QString& name) const {
        QPixmap shot = widget->grab();
        QPainter painter(&shot);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != widget->window() && top->isVisible() && top->parentWidget() &&
                top->parentWidget()->window() == widget->window())
                painter.drawPixmap(widget->mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->grab());
        painter.end();
        EXPECT_TRUE(shot.save(m_folder + QLatin1Char('/') + name + QLatin1String(".png")))
            << name.toStdString();
    }

    // The window with what it shows at the application's size and at the smallest it is used at, each
    // saved as "<name>_<width>x<height>".
    void saveAtWindowSizes(QWidget* window, const QString& name) const {
        for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
            window->resize(size);
            QTest::qWait(150);
            save(window, name + QStringLiteral("_%1x%2").arg(size.width()).arg(size.height()));
        }
    }

private:
    QString m_folder;
};

} // namespace vemlok::test
