/*
 * Shows the pages of a PDF as a scrolling column, with a spinner until they are ready. The
 * constructor starts loadPages(), which renders the pages to PNG and then calls either showPages()
 * or showFailure(). Each of these adds its own widget to the stack and makes it current.
 * fitPages() limits the page heights, both when the pages arrive and on each resize.
 */
#include "presentation/widgets/print_pdf_preview.h"

#include "core/async/task.h"
#include "presentation/utils/pdf_raster.h"
#include "presentation/widgets/page_image_view.h"
#include "presentation/widgets/progress_circle.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vemlok {
namespace {

QLabel* lightText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

// The one raster request of a preview, made when it is created.
Task<void> loadPages(QPointer<PrintPdfPreview> preview, QByteArray bytes,
                     std::function<void(const QList<QByteArray>&)> shown, std::function<void()> failed) {
    QList<QByteArray> pages;
    try {
        auto rendering = renderPdfAllPagesPng(std::move(bytes), PrintPdfPreview::pageLimit,
                                              {PrintPdfPreview::dpi, pdf_raster::shownLongestSide});
        pages = co_await std::move(rendering);
    } catch (const std::exception&) {
        // The callbacks hold a bare pointer to the preview, so they may be called only while it
        // lives. It can be destroyed during the wait, which is why the QPointer is checked on both
        // paths.
        if (preview)
            failed();
        co_return;
    }
    if (!preview)
        co_return;
    // A rendering that gives no pages counts as a failure, so the view does not end up blank.
    if (pages.isEmpty())
        failed();
    else
        shown(pages);
}

} // namespace

PrintPdfPreview::PrintPdfPreview(QByteArray bytes, QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("printPdfPreview"));
    auto* waiting = new QWidget(this);
    auto* waitingLayout = new QVBoxLayout(waiting);
    auto* spinner = new ProgressCircle(36, 3, waiting);
    spinner->setStyleSheet(QStringLiteral("color: white;"));
    waitingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    // Started last, when the stack and its spinner exist, since the callbacks add to that stack.
    loadPages(
        this, std::move(bytes), [this](const QList<QByteArray>& pages) { showPages(pages); },
        [this] { showFailure(); })
        .detach();
}

void PrintPdfPreview::showPages(const QList<QByteArray>& pages) {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Must be set before fitPages() runs below, which measures this area's viewport.
    m_scroll = scroll;
    auto* list = new QWidget(scroll);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    for (const QByteArray& png : pages) {
        // Each view gets the encoded PNG and decodes it when it is painted, so creating the column
        // decodes no page to its shown size.
        auto* page = new PageImageView(png, 0, list);
        page->setObjectName(QStringLiteral("printPreviewPage"));
        layout->addWidget(page);
        m_pages.append(page);
    }
    // The renderer was asked for at most pageLimit pages. The number in the note is written out,
    // so it must be changed together with that limit.
    if (pages.size() >= pageLimit) {
        QLabel* note = lightText(
            QStringLiteral(
                "Förhandsvisningen visar de första 40 sidorna. Hela dokumentet skrivs ut eller sparas."),
            list);
        note->setObjectName(QStringLiteral("printPreviewNote"));
        note->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 180);"));
        layout->addWidget(note);
    }
    layout->addStretch(1);
    scroll->setWidget(list);
    // The scroll area fills its widget; the dark pane is to show around the pages.
    list->setAutoFillBackground(false);
    m_stack->addWidget(scroll);
    // Adding a widget to a stack that already has one does not show it, so it must be made
    // current.
    m_stack->setCurrentWidget(scroll);
    fitPages();
}

void PrintPdfPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitPages();
}

void PrintPdfPreview::fitPages() {
    // Each page is shown whole: never taller than the visible area.
    const int room = qMax(80, (m_scroll ? m_scroll->viewport()->height() : height()) - 48);
    for (QWidget* page : m_pages)
        page->setMaximumHeight(room);
}

void PrintPdfPreview::showFailure() {
    QLabel* failure = lightText(QStringLiteral("PDF-filen kunde inte visas"), this);
    failure->setObjectName(QStringLiteral("printPreviewFailure"));
    // The spinner page stays in the stack, hidden behind the message.
    m_stack->addWidget(failure);
    m_stack->setCurrentWidget(failure);
}

} // namespace vemlok
