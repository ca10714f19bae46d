#pragma once

#include <QByteArray>
#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

namespace vemlok {

template <typename T>
class Task;
class CroppedImageBox;

// What the tile makes of an attachment's name and media type.
struct AttachmentKind final {
    // After the name's last ".", in lower case; empty without one or when the name ends with it.
    QString extension;
    bool isPdf = false;
    bool isImage = false;
    QString iconName;
    // None means the theme's primary colour.
    std::optional<QColor> color;
};
AttachmentKind attachmentKindOf(const QString& name, const std::optional<QString>& mediaType);

// The first page of the local PDF as PNG, kept for the rest of the run by path (also when no page
// came out, the file was missing or could not be read); none in those cases.
Task<std::optional<QByteArray>> renderPdfThumbnail(QString path);

// One attachment waiting in a form: a 48-pixel thumbnail, its name, its file type and a remove button.
class AttachmentPreviewTile final : public QFrame {
    Q_OBJECT

public:
    AttachmentPreviewTile(QString name, std::optional<QString> localPath, std::optional<QString> address,
                          std::optional<QString> mediaType, std::function<void()> onRemove,
                          QWidget* parent = nullptr);

    CroppedImageBox* thumbnail() const { return m_thumb; }

private:
    void loadThumbnail();

    QString m_name;
    std::optional<QString> m_localPath;
    std::optional<QString> m_address;
    AttachmentKind m_kind;
    CroppedImageBox* m_thumb;
};

} // namespace vemlok
