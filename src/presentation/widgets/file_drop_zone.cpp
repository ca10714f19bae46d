/*
 * Lets files be dropped from the desktop onto a wrapped control and passes those that qualify to a
 * callback. updateActive decides from the window's width whether drops are taken, and restyles the
 * frame and hint to match; it runs again on show, on a change of parent, on a resize of the window
 * and on a change of dragging. A drag sets m_dragging through setDragging, which shows the
 * overlay, and a drop clears it before DroppedFile::accepted filters the paths for m_onFiles.
 */
#include "presentation/widgets/file_drop_zone.h"

#include "presentation/theming/material_icons.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

namespace vemlok {
namespace {

constexpr int minimumWindowWidth = 600;

QLabel* iconLabel(const QString& name, const QColor& color, int size) {
    auto* label = new QLabel;
    label->setPixmap(materialIcon(name, color).pixmap(size, size));
    return label;
}

QStringList localPaths(const QMimeData* mime) {
    QStringList paths;
    if (!mime)
        return paths;
    // A URL that is not a local file gives an empty path, which accepted skips later.
    for (const QUrl& url : mime->urls())
        paths.append(url.toLocalFile());
    return paths;
}

} // namespace

QString DroppedFile::extension() const {
    const qsizetype dot = m_name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.GZ" gives "gz".
    if (dot < 0 || dot == m_name.size() - 1)
        return QString();
    return m_name.mid(dot + 1).toLower();
}

QList<DroppedFile> DroppedFile::accepted(const QStringList& paths, const QStringList& allowedExtensions) {
    QList<DroppedFile> files;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        // Paths here use "/", and Windows paths "\"; the name follows the last of either.
        const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
        // For "C:\docs\a.PDF" the cut is at 7 and the name "a.PDF"; without a separator it is -1,
        // and the whole path is the name.
        DroppedFile file(path.mid(cut + 1), path);
        if (allowedExtensions.isEmpty() || allowedExtensions.contains(file.extension()))
            files.append(std::move(file));
    }
    return files;
}

FileDropZone::FileDropZone(QWidget* child, std::function<void(const QList<DroppedFile>&)> onFiles,
                           QStringList allowedExtensions, QWidget* parent)
    : QWidget(parent)
    , m_onFiles(std::move(onFiles))
    , m_allowed(std::move(allowedExtensions))
    , m_frame(new QWidget)
    , m_hint(new QWidget)
    , m_overlay(new QWidget(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame->setObjectName(QStringLiteral("fileDropFrame"));
    m_frame->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(m_frame);
    auto* inner = new QVBoxLayout(m_frame);
    inner->addWidget(child);

    m_hint->setObjectName(QStringLiteral("fileDropHint"));
    auto* hintRow = new QHBoxLayout(m_hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    const QColor muted(0x5f, 0x63, 0x68);
    hintRow->addWidget(iconLabel(QStringLiteral("upload"), muted, 16));
    auto* hintText = new QLabel(QStringLiteral("eller dra och släpp filer här"));
    hintText->setStyleSheet(QStringLiteral("color: #5f6368; font-size: 12px;"));
    hintRow->addWidget(hintText, 1);
    inner->addWidget(m_hint);

    // Over the whole zone while dragging; pointer input passes through to the child.
    m_overlay->setObjectName(QStringLiteral("fileDropOverlay"));
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    const QColor primary = palette().color(QPalette::Highlight);
    m_overlay->setStyleSheet(QStringLiteral("#fileDropOverlay { background: rgba(%1, %2, %3, 30); }")
                                 .arg(primary.red())
                                 .arg(primary.green())
                                 .arg(primary.blue()));
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    auto* badge = new QWidget;
    badge->setObjectName(QStringLiteral("fileDropBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(QStringLiteral("#fileDropBadge { background: white; border-radius: 12px; }"));
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->addWidget(iconLabel(QStringLiteral("download"), primary, 20));
    badgeRow->addWidget(new QLabel(QStringLiteral("Släpp filer här för att bifoga")));
    overlayLayout->addWidget(badge, 0, Qt::AlignCenter);
    m_overlay->hide();
    updateActive();
}

// Brings the watched window, drop acceptance, hint and frame style in line with the present state.
// It can be called at any time and repeats without harm.
void FileDropZone::updateActive() {
    QWidget* top = window();
    if (top != m_watchedWindow) {
        // The filter has to leave the former window, or its events would keep arriving here after
        // a move to another one.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top != this)
            top->installEventFilter(this);
    }
    // A zone that is its own window stays inactive whatever its width, as it has no surrounding
    // window to measure.
    const bool active = top != this && top->width() >= minimumWindowWidth;
    m_active = active;
    setAcceptDrops(active);
    m_hint->setVisible(active);
    // Ends a drag when the window becomes too narrow. setDragging calls back into this method, but
    // m_dragging is false by then, so the nested call goes no deeper.
    if (!active)
        setDragging(false);
    const QColor primary = palette().color(QPalette::Highlight);
    QString style;
    if (active && m_dragging)
        style = QStringLiteral("#fileDropFrame { background: rgba(%1, %2, %3, 20); border: 2px solid %4; "
                               "border-radius: 12px; }")
                    .arg(primary.red())
                    .arg(primary.green())
                    .arg(primary.blue())
                    .arg(primary.name());
    else if (active)
        style = QStringLiteral("#fileDropFrame { background: #f8f9fa; border: 1px solid #dadce0; "
                               "border-radius: 12px; }");
    m_frame->setStyleSheet(style);
    // When inactive, the margins drop to zero and the child sits as if there were no frame.
    m_frame->layout()->setContentsMargins(active ? QMargins(12, 12, 12, 12) : QMargins());
}

void FileDropZone::setDragging(bool dragging) {
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    m_overlay->setVisible(dragging);
    // The frame became a child of the zone after the overlay did, so without raising it the
    // overlay would lie beneath the frame.
    m_overlay->raise();
    updateActive();
}

void FileDropZone::dragEnterEvent(QDragEnterEvent* event) {
    // Drags that carry no URLs, such as plain text, are left unaccepted.
    if (!m_active || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDragging(true);
}

void FileDropZone::dragLeaveEvent(QDragLeaveEvent*) {
    setDragging(false);
}

void FileDropZone::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight is cleared here, before the callback
    // runs.
    setDragging(false);
    if (!m_active)
        return;
    event->acceptProposedAction();
    const QList<DroppedFile> files = DroppedFile::accepted(localPaths(event->mimeData()), m_allowed);
    // The callback is not called when the filter leaves nothing.
    if (!files.isEmpty() && m_onFiles)
        m_onFiles(files);
}

void FileDropZone::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The overlay is in no layout, so its size has to follow the zone by hand.
    m_overlay->setGeometry(rect());
}

bool FileDropZone::event(QEvent* event) {
    // The constructor may run before the zone is placed in its window. ParentChange catches a move
    // of the zone itself, and Show catches the case where an ancestor was placed later.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        updateActive();
    return QWidget::event(event);
}

bool FileDropZone::eventFilter(QObject* watched, QEvent* event) {
    // The window's width decides activity, so its resizes are watched; the event itself is passed
    // on unconsumed.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        updateActive();
    return QWidget::eventFilter(watched, event);
}

} // namespace vemlok
