#pragma once

#include <QWidget>

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vemlok {
enum class SearchFilter;
}

namespace vemlok::search {

class HeroBackdrop;
class PrivateTransferCard;

// The top of the search page: the backdrop with the search field over its lower edge, and below it
// the quick actions, the private add button and the private transfer card, each when offered.
class SearchHero final : public QWidget {
    Q_OBJECT

public:
    explicit SearchHero(QWidget* parent = nullptr);

    // The query field; its text is the query as typed.
    QLineEdit* field() const { return m_field; }

    void setFilter(SearchFilter filter);
    void setShowFilter(bool show);
    void setQuickActions(bool offered);
    void setShowPrivateAdd(bool show);
    void setTransferCard(bool show, bool hasProperty);

signals:
    void filterChosen(SearchFilter filter);
    void clearRequested();
    void createPropertyRequested();
    void createApartmentRequested();
    void newCommitRequested();
    void privateAddRequested();
    void transferRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeFieldRow();
    QWidget* makeQuickActions();
    void openFilterMenu();
    void updateClearButton();
    void arrangeQuickActions();

    SearchFilter m_filter;
    HeroBackdrop* m_backdrop = nullptr;
    QWidget* m_fieldBox = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_filterButton = nullptr;
    QToolButton* m_clearButton = nullptr;
    QWidget* m_quickActions = nullptr;
    QBoxLayout* m_quickLayout = nullptr;
    QPushButton* m_privateAdd = nullptr;
    PrivateTransferCard* m_transferCard = nullptr;
};

} // namespace vemlok::search
