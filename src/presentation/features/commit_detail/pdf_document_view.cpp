/*
 * Shows the pages of a PDF in a scrolling column as a stream delivers them. The widget is a stack
 * of three faces: a progress circle, a failure text and the page list. The stream's callbacks
 * change the pages, the error text or the done flag, and refresh() picks the face from these, so a
 * change to one of them needs a refresh() to be seen.
 */
#include "presentation/features/commit_detail/pdf_document_view.h"

#include "presentation/utils/failure_text.h"
#include "presentation/utils/pdf_raster.h"
#include "presentation/widgets/page_image_view.h"
#include "presentation/widgets/progress_circle.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vemlok {

PdfDocumentView::PdfDocumentView(QByteArray bytes, int quarterTurns, PageCountCallback onPageCount,
                                 QWidget* parent)
    : QWidget(parent)
    , m_quarterTurns(quarterTurns)
    , m_onPageCount(std::move(onPageCount))
    , m_stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("pdfDocumentView"));
    m_waiting = new QWidget(this);
    auto* waitingLayout = new QVBoxLayout(m_waiting);
    waitingLayout->addWidget(new ProgressCircle(36, 3, m_waiting), 0, Qt::AlignCenter);
    m_stack->addWidget(m_waiting);

    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("pdfDocumentFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_failure);

    // The scroll area must be the third widget added, because refresh() selects it by index 2.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(16, 16, 16, 16);
    m_listLayout->setSpacing(16);
    m_moreComing = new ProgressCircle(28, 3, m_list);
    m_listLayout->addWidget(m_moreComing, 0, Qt::AlignHCenter);
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    m_stack->addWidget(scroll);

    PdfPageStream stream = streamPdfPagesPng(std::move(bytes));
    // An error only stores its text here. It is shown once the stream is done, and only if no page
    // has come.
    stream.listen(this, {.onPage = [this](const QByteArray& png) { addPage(png); },
                         .onError = [this](std::exception_ptr error) { m_error = failureText(error); },
                         .onDone = [this] { finish(); }});
    refresh();
}

void PdfDocumentView::setQuarterTurns(int quarterTurns) {
    // Kept for the pages still to come, which addPage() creates with this turn.
    m_quarterTurns = quarterTurns;
    for (PageImageView* page : m_pages)
        page->setQuarterTurns(quarterTurns);
}

void PdfDocumentView::addPage(const QByteArray& png) {
    auto* page = new PageImageView(png, m_quarterTurns, m_list);
    page->setObjectName(QStringLiteral("pdfDocumentPage"));
    // The list ends with the progress circle and a stretch. Inserting at the number of pages so
    // far puts the new page after the earlier ones and before these two: the third page goes in at
    // index 2.
    m_listLayout->insertWidget(int(m_pages.size()), page);
    m_pages.append(page);
    refresh();
    // Told last, so that a callback which asks pageCount() gets the same number.
    if (m_onPageCount)
        m_onPageCount(int(m_pages.size()));
}

void PdfDocumentView::finish() {
    m_done = true;
    refresh();
}

void PdfDocumentView::refresh() {
    m_moreComing->setVisible(!m_done);
    // One page is enough to show the list, even when the stream failed later; the failure text is
    // for a PDF that gave no page at all.
    if (!m_pages.isEmpty()) {
        m_stack->setCurrentIndex(2);
    } else if (!m_done) {
        m_stack->setCurrentWidget(m_waiting);
    } else {
        const QString failed = QStringLiteral("PDF-filen kunde inte visas");
        m_failure->setText(m_error.isEmpty() ? failed : failed + QStringLiteral(": ") + m_error);
        m_stack->setCurrentWidget(m_failure);
    }
}

} // namespace vemlok
