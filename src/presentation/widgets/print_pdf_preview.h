#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

class QScrollArea;
class QStackedLayout;

namespace vemlok {

// The preview of the generic print dialog: the first 40 pages at 96 dpi (at most 2,500 pixels
// on a page's longest side), shown when all are ready,
// with a note when the document may have more.
class PrintPdfPreview final : public QWidget {
    Q_OBJECT

public:
    explicit PrintPdfPreview(QByteArray bytes, QWidget* parent = nullptr);

    static constexpr int pageLimit = 40;
    static constexpr double dpi = 96;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitPages();
    void showPages(const QList<QByteArray>& pages);
    void showFailure();

    QStackedLayout* m_stack;
    QScrollArea* m_scroll = nullptr;
    QList<QWidget*> m_pages;
};

} // namespace vemlok
