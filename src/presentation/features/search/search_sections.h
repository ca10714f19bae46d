#pragma once

#include "presentation/features/search/property_grid.h"
#include "presentation/features/search/search_screen_rules.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace vemlok {

class AuthUserRecord;
struct ColorScheme;
struct Commit;
struct Document;

namespace search {

// What a section shows below its heading: a progress indicator, an error, an empty text or its
// results.
class ResultBody final : public QWidget {
public:
    // `results` is kept for the section's life and hidden while something else shows.
    explicit ResultBody(QWidget* results = nullptr, QWidget* parent = nullptr);

    void showLoading();
    void showError(const std::exception_ptr& error, const ColorScheme& scheme);
    void showEmpty(const QString& text);
    void showResults();
    // Replaces the results by a new widget.
    void showResults(QWidget* results);
    QWidget* shown() const { return m_shown; }

private:
    void replace(QWidget* next);

    QVBoxLayout* m_layout;
    QWidget* m_loading;
    QWidget* m_results;
    QWidget* m_shown = nullptr;
};

// A heading with its title and subtitle, then the body, 16 px below.
class ResultSection : public QWidget {
public:
    ResultSection(const QString& objectName, int topGap, QWidget* results, QWidget* parent = nullptr);

    void setHeading(const SectionHeadingText& heading);
    ResultBody* body() const { return m_body; }

protected:
    QVBoxLayout* layout() const { return m_layout; }

private:
    QVBoxLayout* m_layout;
    QLabel* m_title;
    QLabel* m_subtitle;
    ResultBody* m_body;
};

// The properties or apartments, in a grid, with the hint to search further while there is no query.
class PropertySection final : public ResultSection {
public:
    PropertySection(QScrollArea* page, PropertyGrid::CardFactory makeCard, QWidget* parent = nullptr);

    PropertyGrid* grid() const { return m_grid; }
    void setHintVisible(bool visible);
    // A line above the results in the error colour, such as why the local copy is shown; hidden
    // when empty.
    void setNotice(const QString& text, const ColorScheme& scheme);

private:
    PropertyGrid* m_grid;
    QWidget* m_hint;
    QLabel* m_notice;
};

// Journal entry tiles, 12 px apart; made again only when the entries or the users change.
class CommitSection final : public ResultSection {
public:
    using OpenCommit = std::function<void(const Commit&)>;

    CommitSection(OpenCommit open, QWidget* parent = nullptr);
    void showEntries(const QList<Commit>& entries, const QHash<QString, AuthUserRecord>& users,
                     int usersVersion);

private:
    OpenCommit m_open;
    QList<Commit> m_shown;
    int m_shownUsersVersion = -1;
    QPointer<QWidget> m_list;
};

// Document tiles, 12 px apart.
class DocumentSection final : public ResultSection {
public:
    explicit DocumentSection(QWidget* parent = nullptr);
    void showDocuments(const QList<Document>& documents);

private:
    QList<Document> m_shown;
    QPointer<QWidget> m_list;
};

} // namespace search
} // namespace vemlok
