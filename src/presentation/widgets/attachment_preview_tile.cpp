/*
 * Shows a not yet saved attachment as a small tile, and works out from its name and media type
 * which icon, colour and preview it gets. The constructor settles the kind first, builds the
 * thumbnail box with a matching fallback icon, and starts the thumbnail load last. Images are
 * loaded from the local file or else from the address, while PDFs get their first page rendered
 * from the local file. Rendered pages are shared between tiles through a cache keyed by path,
 * which also remembers failures.
 */
#include "presentation/widgets/attachment_preview_tile.h"

#include "core/async/task.h"
#include "core/error.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/attachment_loader.h"
#include "presentation/utils/pdf_raster.h"
#include "presentation/widgets/cropped_image_box.h"
#include "presentation/widgets/text_label.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vemlok {
namespace {

constexpr int thumbSize = 48;
const QColor pdfRed(0xD3, 0x2F, 0x2F);
const QColor green(0x2E, 0x7D, 0x32);

// An entry holding no bytes means that rendering was tried and gave nothing, which differs from a
// path with no entry. Entries are not removed here, so a file changed under the same path keeps
// its first result.
QHash<QString, std::optional<QByteArray>>& pdfThumbCache() {
    static QHash<QString, std::optional<QByteArray>> cache;
    return cache;
}

// The path is taken by value because it is needed again after the awaits, when a caller's string
// could be gone.
Task<std::optional<QByteArray>> renderAndKeep(QString path) {
    std::optional<QByteArray> png;
    try {
        auto reading = loadAttachmentBytes({.name = path, .path = path}, {}, {}, LocalFileAccess::userPicked);
        const QByteArray bytes = co_await std::move(reading);
        auto rendering = renderPdfFirstPagePng(bytes);
        png = co_await std::move(rendering);
    } catch (const std::exception&) {
        // The tile shows its type icon instead.
    }
    // Placed after the try block so that a failure is stored as well; otherwise each new tile for
    // a broken PDF would read and render it again.
    pdfThumbCache().insert(path, png);
    co_return png;
}

// The square in the kind's colour at 12 % with its icon in the middle.
class FallbackBox final : public QWidget {
public:
    FallbackBox(const AttachmentKind& kind, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_kind(kind) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // Kinds without a colour of their own follow the palette's highlight colour, looked up at
        // each paint so that a theme change shows.
        const QColor color = m_kind.color.value_or(palette().color(QPalette::Highlight));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = color;
        fill.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), 8, 8);
        // Half the shorter side: in a box of 48 pixels the icon is 24 pixels wide and starts 12
        // pixels from the edges.
        const int icon = qMin(width(), height()) / 2;
        materialIcon(m_kind.iconName, color)
            .paint(&painter, QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon));
    }

private:
    AttachmentKind m_kind;
};

QLabel* makePdfBadge() {
    auto* badge = plainLabel(QStringLiteral("PDF"));
    badge->setObjectName(QStringLiteral("attachmentThumbPdfBadge"));
    QFont font = badge->font();
    font.setPointSize(7);
    font.setBold(true);
    badge->setFont(font);
    QColor background = pdfRed;
    background.setAlphaF(0.8);
    // The background is written with its alpha first (#AARRGGBB), the form in which Qt style
    // sheets read an eight-digit colour.
    badge->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 3px; padding: 0 2px;")
                             .arg(background.name(QColor::HexArgb)));
    return badge;
}

// Turns "no page" into an exception, because the image loading awaits plain bytes and would
// otherwise have no way to tell that there is nothing to show.
Task<QByteArray> pageOrFailure(Task<std::optional<QByteArray>> rendering) {
    const std::optional<QByteArray> png = co_await std::move(rendering);
    if (!png)
        throw Error(QStringLiteral("PDF-förhandsvisning saknas"));
    co_return *png;
}

} // namespace

AttachmentKind attachmentKindOf(const QString& name, const std::optional<QString>& mediaType) {
    AttachmentKind kind;
    const qsizetype dot = name.lastIndexOf(u'.');
    // "Ritning.PDF" gives "pdf" and "arkiv.tar.gz" gives "gz", while "README" and "arkiv." leave
    // the extension empty.
    if (dot >= 0 && dot < name.size() - 1)
        kind.extension = name.mid(dot + 1).toLower();
    const QString& ext = kind.extension;
    const QString media = mediaType.value_or(QString());
    kind.isPdf = ext == QLatin1String("pdf") || media.contains(QLatin1String("pdf"));
    static const QStringList imageExtensions{"jpg", "jpeg", "png", "webp", "gif", "bmp", "heic"};
    // Either sign is enough: an "image/" media type covers names without an extension, and the
    // extension covers a missing media type.
    kind.isImage = media.toLower().startsWith(QLatin1String("image/")) || imageExtensions.contains(ext);
    auto is = [&ext](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(),
                           [&ext](const char* n) { return ext == QLatin1String(n); });
    };
    // PDF is tested first, so its media type wins over the extension: a "data.csv" sent as
    // application/pdf gets the PDF icon. The other branches look at the extension alone, and
    // images end up with the general file icon, seen only while no picture is shown.
    if (kind.isPdf) {
        kind.iconName = QStringLiteral("picture_as_pdf");
        kind.color = pdfRed;
    } else if (is({"csv"})) {
        kind.iconName = QStringLiteral("grid_on");
        kind.color = green;
    } else if (is({"xls", "xlsx"})) {
        kind.iconName = QStringLiteral("table_chart");
        kind.color = green;
    } else if (is({"json"})) {
        kind.iconName = QStringLiteral("data_object");
        kind.color = QColor(0x6A, 0x1B, 0x9A);
    } else if (is({"doc", "docx"})) {
        kind.iconName = QStringLiteral("description");
        kind.color = QColor(0x15, 0x65, 0xC0);
    } else if (is({"zip", "rar", "7z"})) {
        kind.iconName = QStringLiteral("folder_zip");
    } else if (is({"mp3", "wav", "m4a"})) {
        kind.iconName = QStringLiteral("audiotrack");
    } else if (is({"mp4", "mov", "avi"})) {
        kind.iconName = QStringLiteral("movie");
    } else {
        kind.iconName = QStringLiteral("insert_drive_file");
    }
    return kind;
}

// Not a coroutine itself: a known result or a missing file is answered with a task that is already
// finished, and only an unknown path starts reading and rendering. A missing file is remembered as
// well, so creating it later under the same path does not bring a thumbnail.
Task<std::optional<QByteArray>> renderPdfThumbnail(QString path) {
    if (const auto cached = pdfThumbCache().constFind(path); cached != pdfThumbCache().constEnd())
        return makeReadyTask(*cached);
    if (!QFileInfo(path).exists()) {
        pdfThumbCache().insert(path, std::nullopt);
        return makeReadyTask(std::optional<QByteArray>());
    }
    return renderAndKeep(std::move(path));
}

// The initialisers depend on the order in which the members are declared: the kind is computed
// from m_name, not from the moved-from parameter, and the fallback box needs the finished kind.
AttachmentPreviewTile::AttachmentPreviewTile(QString name, std::optional<QString> localPath,
                                             std::optional<QString> address, std::optional<QString> mediaType,
                                             std::function<void()> onRemove, QWidget* parent)
    : QFrame(parent)
    , m_name(std::move(name))
    , m_localPath(std::move(localPath))
    , m_address(std::move(address))
    , m_kind(attachmentKindOf(m_name, mediaType))
    , m_thumb(new CroppedImageBox(8, new FallbackBox(m_kind))) {
    setObjectName(QStringLiteral("attachmentPreviewTile"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 4, 8);
    layout->setSpacing(12);
    m_thumb->setObjectName(QStringLiteral("attachmentThumb"));
    m_thumb->setFixedSize(thumbSize, thumbSize);
    layout->addWidget(m_thumb);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameLabel = plainLabel();
    nameLabel->setObjectName(QStringLiteral("attachmentName"));
    nameLabel->setTextFormat(Qt::PlainText);
    QFont nameFont = textStyleFont(TextStyle::bodyMedium);
    nameFont.setWeight(QFont::DemiBold);
    nameLabel->setFont(nameFont);
    nameLabel->setMinimumWidth(40);
    nameLabel->setText(m_name);
    nameLabel->setToolTip(plainToolTip(m_name));
    // The name's own width is ignored in the layout, so a long file name cannot push the tile
    // wider; the tool tip carries the name for when it does not fit.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(nameLabel);
    if (!m_kind.extension.isEmpty()) {
        auto* extension = plainLabel(m_kind.extension.toUpper());
        extension->setObjectName(QStringLiteral("attachmentExtension"));
        extension->setTextFormat(Qt::PlainText);
        extension->setFont(textStyleFont(TextStyle::labelSmall));
        extension->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(extension);
    }
    layout->addLayout(texts, 1);

    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("attachmentRemove"));
    remove->setToolTip(QStringLiteral("Ta bort"));
    remove->setAutoRaise(true);
    remove->setIcon(materialIcon(QStringLiteral("close"), palette().color(QPalette::Text)));
    connect(remove, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] {
        // An empty callback is allowed, and the button then does nothing. The tile does not remove
        // itself; that is left to the callback.
        if (onRemove)
            onRemove();
    });
    layout->addWidget(remove);
    loadThumbnail();
}

// Picks one source, with a local image file ahead of the address. An image whose local file is
// gone falls through to its address if it has one. The loads are detached, so the constructor
// returns before a slow one is done.
void AttachmentPreviewTile::loadThumbnail() {
    const QString path = m_localPath.value_or(QString());
    const QString address = m_address.value_or(QString());
    // In physical pixels, so that the picture stays sharp on dense screens: at a ratio of 2 the
    // target is 96 x 96.
    const QSize target = QSize(thumbSize, thumbSize) * devicePixelRatioF();
    if (m_kind.isImage && !path.isEmpty() && QFileInfo(path).exists()) {
        // A pending attachment is a file the user picked here.
        showLoadedImage(
            m_thumb, loadAttachmentBytes({.name = m_name, .path = path}, {}, {}, LocalFileAccess::userPicked),
            target)
            .detach();
    } else if (m_kind.isImage && !address.isEmpty()) {
        // As given, without headers: a pending attachment's address is not resolved against the backend.
        showLoadedImage(m_thumb, loadAttachmentBytes({.name = m_name, .url = address}, {}, {}), target)
            .detach();
    } else if (m_kind.isPdf && !path.isEmpty()) {
        // The badge is handed over as a function rather than a widget, and only for PDFs, to sit
        // in the lower right corner.
        showLoadedImage(m_thumb, pageOrFailure(renderPdfThumbnail(path)), target, makePdfBadge,
                        Qt::AlignBottom | Qt::AlignRight)
            .detach();
    } else {
        // Other file types land here, as does a PDF known only by its address, since rendering
        // needs a local path.
        m_thumb->showFailed();
    }
}

} // namespace vemlok
