/*
 * Builds the sections of the search page, each a heading above a body that shows one state at a
 * time: loading, error, empty text or results. Every state change goes through
 * ResultBody::replace, which hides the widgets it keeps and deletes those made for a single
 * showing. The property section keeps one grid for its whole life, whereas the commit and document
 * sections build a new tile list when their data changes. Those two remember what they last
 * showed, so that a repeated call with equal data leaves the tiles alone.
 */
#include "presentation/features/search/search_sections.h"

#include "domain/entities/commit.h"
#include "domain/entities/document.h"
#include "presentation/features/search/search_views.h"
#include "presentation/theming/app_theme.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/auth/user_records.h"

#include <QBoxLayout>
#include <QLabel>

namespace vemlok::search {
namespace {

constexpr int tileGap = 12;

// Returns the list without a parent; the caller has to hand it to a layout, as ResultBody does, to
// give it an owner. The tiles become children of the list and are deleted with it.
QWidget* makeTileList(const QList<QWidget*>& tiles) {
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(tileGap);
    for (QWidget* tile : tiles)
        layout->addWidget(tile);
    return list;
}

} // namespace

ResultBody::ResultBody(QWidget* results, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_loading(new QWidget)
    , m_results(results) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    auto* indicator = new QVBoxLayout(m_loading);
    indicator->setContentsMargins(0, 24, 0, 24);
    auto* circle = new ProgressCircle(32, 3);
    circle->setObjectName(QStringLiteral("sectionLoading"));
    indicator->addWidget(circle, 0, Qt::AlignHCenter);
    // Adding a widget to the layout makes this body its parent. Both start hidden and m_shown
    // starts as null, so the body is blank until the first show call. Sections that build their
    // results later pass null for m_results.
    for (QWidget* kept : {m_loading, m_results}) {
        if (!kept)
            continue;
        m_layout->addWidget(kept);
        kept->hide();
    }
}

void ResultBody::showLoading() {
    replace(m_loading);
}

void ResultBody::showError(const std::exception_ptr& error, const ColorScheme& scheme) {
    // A new label is made on each call, so a repeated error replaces the label before it, unlike
    // showLoading, which does nothing when the indicator already shows.
    replace(makeErrorState(failureText(error), scheme));
}

void ResultBody::showEmpty(const QString& text) {
    replace(makeEmptyState(text));
}

void ResultBody::showResults() {
    // Needs a results widget from the constructor. Sections created with null use the overload
    // that takes a widget.
    replace(m_results);
}

void ResultBody::showResults(QWidget* results) {
    replace(results);
}

void ResultBody::replace(QWidget* next) {
    // Without this check, showing the current widget again would hide it or, for a temporary one,
    // delete it just before it is used.
    if (next == m_shown)
        return;
    // The indicator and the constructor's results are reused later and may only be hidden.
    // Anything else was made for one showing and is deleted at once, which also takes it out of
    // the layout. On the first call m_shown is null and the delete does nothing.
    if (m_shown && (m_shown == m_loading || m_shown == m_results))
        m_shown->hide();
    else
        delete m_shown;
    m_shown = next;
    // The two kept widgets have been in the layout since construction; only newcomers are added.
    if (next != m_loading && next != m_results)
        m_layout->addWidget(next);
    next->show();
}

ResultSection::ResultSection(const QString& objectName, int topGap, QWidget* results, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_title(plainLabel())
    , m_subtitle(plainLabel())
    , m_body(new ResultBody(results)) {
    setObjectName(objectName);
    QFont large = textStyleFont(TextStyle::titleLarge);
    large.setBold(true);
    m_title->setFont(large);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setWordWrap(true);
    m_subtitle->setFont(textStyleFont(TextStyle::bodyMedium));
    m_subtitle->setObjectName(QStringLiteral("sectionSubtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    m_layout->setContentsMargins(0, topGap, 0, 0);
    // Zero spacing makes the gaps below exact: 4 px between the titles and 16 px above the body.
    // Default spacing would be added to them.
    m_layout->setSpacing(0);
    m_layout->addWidget(m_title);
    m_layout->addSpacing(4);
    m_layout->addWidget(m_subtitle);
    m_layout->addSpacing(16);
    m_layout->addWidget(m_body);
}

void ResultSection::setHeading(const SectionHeadingText& heading) {
    m_title->setText(heading.title);
    m_subtitle->setText(heading.subtitle);
}

// The grid is created inside the base class call, before this class's own members exist. findChild
// can pick it up afterwards because the layouts have by then made it a descendant of this section.
PropertySection::PropertySection(QScrollArea* page, PropertyGrid::CardFactory makeCard, QWidget* parent)
    : ResultSection(QStringLiteral("propertySection"), 0, new PropertyGrid(page, std::move(makeCard)), parent)
    , m_grid(findChild<PropertyGrid*>())
    , m_hint(new QWidget)
    , m_notice(makeTextLabel(QString(), TextStyle::bodyMedium)) {
    m_notice->setObjectName(QStringLiteral("propertyNotice"));
    m_notice->setContentsMargins(0, 0, 0, 12);
    m_notice->hide();
    // Inserting at the body's index puts the notice between the 16 px gap and the body. While
    // hidden it takes no room, and its own 12 px bottom margin disappears with it.
    layout()->insertWidget(layout()->indexOf(body()), m_notice);
    // The label sits in a wrapper whose layout holds the 24 px top gap, so hiding the wrapper
    // removes the gap as well.
    auto* hintLayout = new QVBoxLayout(m_hint);
    hintLayout->setContentsMargins(0, 24, 0, 0);
    auto* hint = plainLabel(
        QStringLiteral("Börja skriva i fältet ovan för att även söka bland commits och dokument."));
    hint->setObjectName(QStringLiteral("searchHint"));
    hint->setFont(textStyleFont(TextStyle::bodyMedium));
    hint->setWordWrap(true);
    hintLayout->addWidget(hint);
    layout()->addWidget(m_hint);
}

void PropertySection::setHintVisible(bool visible) {
    m_hint->setVisible(visible);
}

void PropertySection::setNotice(const QString& text, const ColorScheme& scheme) {
    m_notice->setText(text);
    m_notice->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.error.name()));
    m_notice->setVisible(!text.isEmpty());
}

CommitSection::CommitSection(OpenCommit open, QWidget* parent)
    : ResultSection(QStringLiteral("commitSection"), 32, nullptr, parent)
    , m_open(std::move(open)) {}

void CommitSection::showEntries(const QList<Commit>& entries, const QHash<QString, AuthUserRecord>& users,
                                int usersVersion) {
    // m_list is a QPointer and turns null when the body deletes the list, for example to show the
    // indicator, so equal entries are then built again. The version number stands in for comparing
    // the whole user table; callers must change it whenever the users change.
    if (m_list && body()->shown() == m_list && entries == m_shown && usersVersion == m_shownUsersVersion)
        return;
    QList<QWidget*> tiles;
    for (const Commit& commit : entries)
        tiles.append(new CommitTile(commit, users, [open = m_open, commit] { open(commit); }));
    m_list = makeTileList(tiles);
    m_shown = entries;
    m_shownUsersVersion = usersVersion;
    // Until this call the body still holds the previous list, which it deletes while switching to
    // the new one.
    body()->showResults(m_list);
}

DocumentSection::DocumentSection(QWidget* parent)
    : ResultSection(QStringLiteral("documentSection"), 32, nullptr, parent) {
    setHeading({QStringLiteral("Dokument"), QStringLiteral("Relaterade avtal, protokoll och andra filer.")});
}

void DocumentSection::showDocuments(const QList<Document>& documents) {
    // Works like the check in showEntries, but the tiles depend on the documents alone, so no
    // version is compared. An empty list would give a blank body, not the empty text.
    if (m_list && body()->shown() == m_list && documents == m_shown)
        return;
    QList<QWidget*> tiles;
    for (const Document& document : documents)
        tiles.append(new DocumentTile(document));
    m_list = makeTileList(tiles);
    m_shown = documents;
    body()->showResults(m_list);
}

} // namespace vemlok::search
