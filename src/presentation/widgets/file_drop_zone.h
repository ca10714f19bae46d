#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

namespace vemlok {

// A file dropped on a `FileDropZone`: its name as cut from the path, and the full local path.
class DroppedFile final {
public:
    const QString& name() const { return m_name; }
    const QString& path() const { return m_path; }
    // After the last "." of the name, lower-cased; empty without a "." or when the name ends with it.
    QString extension() const;

    // The accepted files among dropped local paths, in drop order: empty paths are skipped, and with
    // `allowedExtensions` (lower case, no dot) only files of those extensions pass.
    static QList<DroppedFile> accepted(const QStringList& paths, const QStringList& allowedExtensions);

private:
    DroppedFile(QString name, QString path)
        : m_name(std::move(name))
        , m_path(std::move(path)) {}

    QString m_name;
    QString m_path;
};

// A framed area around other controls that takes files dragged onto it from the desktop. In a window
// narrower than 600 pixels it shows the child alone and takes nothing.
class FileDropZone final : public QWidget {
    Q_OBJECT

public:
    FileDropZone(QWidget* child, std::function<void(const QList<DroppedFile>&)> onFiles,
                 QStringList allowedExtensions = {}, QWidget* parent = nullptr);

    bool isActive() const { return m_active; }
    bool isDragging() const { return m_dragging; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateActive();
    void setDragging(bool dragging);

    std::function<void(const QList<DroppedFile>&)> m_onFiles;
    QStringList m_allowed;
    QWidget* m_frame;
    QWidget* m_hint;
    QWidget* m_overlay;
    QPointer<QWidget> m_watchedWindow;
    bool m_active = false;
    bool m_dragging = false;
};

} // namespace vemlok
