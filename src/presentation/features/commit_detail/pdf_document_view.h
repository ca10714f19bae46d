#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vemlok {

class PageImageView;

// The pages of a PDF (the first 40 at 110 dpi), each shown as soon as it is ready, turned by the
// quarter turns. Tells the number of pages shown so far. The page stream ends when the view goes.
class PdfDocumentView final : public QWidget {
    Q_OBJECT

public:
    using PageCountCallback = std::function<void(int pages)>;

    PdfDocumentView(QByteArray bytes, int quarterTurns, PageCountCallback onPageCount = {},
                    QWidget* parent = nullptr);

    void setQuarterTurns(int quarterTurns);
    int pageCount() const { return int(m_pages.size()); }
    bool isDone() const { return m_done; }

private:
    void addPage(const QByteArray& png);
    void finish();
    void refresh();

    int m_quarterTurns;
    PageCountCallback m_onPageCount;
    QList<PageImageView*> m_pages;
    // The failure's text for the user; empty while none.
    QString m_error;
    bool m_done = false;

    QStackedLayout* m_stack;
    QWidget* m_waiting;
    QLabel* m_failure;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_moreComing;
};

} // namespace vemlok
