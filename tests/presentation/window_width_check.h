#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace vemlok::test {

// A title of one unbroken word, as long as the one that once pushed pages past their window.
inline QString longUnbrokenWord() {
    return QString(2080, QLatin1Char('W'));
}

// The visible widgets of the window that reach past its right edge, by object name (class name when
// unnamed); the window itself when it was made wider than asked.
inline QStringList widgetsPastTheRightEdge(const QWidget* window, int askedWidth) {
    QStringList past;
    if (window->width() > askedWidth)
        past.append(QStringLiteral("window %1").arg(window->width()));
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow())
            continue;
        if (widget->mapTo(window, QPoint(widget->width(), 0)).x() > askedWidth)
            past.append(widget->objectName().isEmpty() ? QString::fromUtf8(widget->metaObject()->className())
                                                       : widget->objectName());
    }
    past.removeDuplicates();
    return past;
}

} // namespace vemlok::test
