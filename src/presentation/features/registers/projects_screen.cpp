/*
 * Lists projects and lets the user add a sample one. The constructor's listener passes each state
 * of projectsProvider to showListState, which has makeProjectList build a view when there are
 * projects. ProjectListModel hands out the name and budget text, and ProjectRowDelegate paints
 * them as two lines. addSample does not touch the list itself: it stores a project and invalidates
 * the provider, and the listener then brings the reloaded list.
 */
#include "presentation/features/registers/projects_screen.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/providers/widget_ref.h"
#include "core/time/timestamp.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/project.h"
#include "domain/repositories/project_repository.h"
#include "presentation/features/registers/register_list_state.h"
#include "presentation/features/registers/register_providers.h"
#include "presentation/features/registers/register_rules.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/outliving_work.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vemlok {
namespace {

// Its projects do not change after construction, so it sends no change signals; a reloaded list
// comes with a new view and model.
class ProjectListModel final : public QAbstractListModel {
public:
    ProjectListModel(QList<Project> projects, QObject* parent)
        : QAbstractListModel(parent)
        , m_projects(std::move(projects)) {}

    int rowCount(const QModelIndex& parent) const override {
        // The list is flat: only the invalid root index has rows.
        return parent.isValid() ? 0 : m_projects.size();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_projects.size())
            return {};
        const Project& project = m_projects[index.row()];
        if (role == Qt::DisplayRole)
            return project.name;
        if (role == ProjectsScreen::budgetRole)
            return projectBudgetText(project.budget);
        return {};
    }

private:
    QList<Project> m_projects;
};

// A list row with the name as title and the budget line below it.
class ProjectRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view paints its other rows with the same painter, so the pen and font set here must
        // be undone.
        painter->save();
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(option.rect, option.palette.color(QPalette::Midlight));
        const QRect text = option.rect.adjusted(16, 8, -16, -8);
        // With the row's top at 0, the text area starts at y 8 and is 48 high, so the title takes
        // y 8 to 31. QRect's bottom is its last pixel row, hence the extra 1 that starts the
        // subtitle at 32 and ends it at 55.
        const QRect title(text.topLeft(), QSize(text.width(), text.height() / 2));
        const QRect subtitle(title.bottomLeft() + QPoint(0, 1), title.size());
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->setFont(textStyleFont(TextStyle::bodyLarge));
        // The metrics are those of the painter's current font, so the title font must be set
        // before the text is elided.
        painter->drawText(
            title, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, title.width()));
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->setFont(textStyleFont(TextStyle::bodyMedium));
        painter->drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(ProjectsScreen::budgetRole).toString());
        painter->restore();
    }

private:
    static constexpr int rowHeight = 64;
};

QListView* makeProjectList(const QList<Project>& projects) {
    auto* list = new QListView;
    list->setObjectName(QStringLiteral("projectList"));
    // setModel and setItemDelegate take no ownership; the list as parent is what frees both.
    list->setModel(new ProjectListModel(projects, list));
    list->setItemDelegate(new ProjectRowDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    // Holds because the delegate gives every row the same height; rows of varying height would
    // rule it out.
    list->setUniformItemSizes(true);
    // Lets pointer moves without a pressed button reach the view, for the hover background the
    // delegate paints.
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return list;
}

} // namespace

ProjectsScreen::ProjectsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_page(new RegisterPage(QStringLiteral("Projekt / CapEx"))) {
    setObjectName(QStringLiteral("projectsScreen"));
    QPushButton* add = m_page->addActionButton(QStringLiteral("addProject"));
    connect(add, &QPushButton::clicked, this, [this] { addSample().detach(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    m_ref->listen(projectsProvider,
                  [page = m_page](const AsyncValue<QList<Project>>& projects) {
                      showListState(*page, projects, QStringLiteral("Inga projekt"), makeProjectList);
                  },
                  {.fireImmediately = true});
}

ProjectsScreen::~ProjectsScreen() = default;

// A failed save is not reported and leaves the list as it is; the detached task logs the failure.
// The list is refreshed also when the screen was left meanwhile: the list outlives the screen.
BoundTask<void> ProjectsScreen::addSample() {
    // The callback may run after the screen is gone, so it captures the container and neither this
    // nor m_ref.
    ProviderContainer* container = &m_ref->container();
    auto created =
        followedBy(container->read(projectRepositoryProvider)->create(sampleProject(Timestamp::now())),
                   [container] { container->invalidate(projectsProvider); });
    co_await std::move(created);
}

} // namespace vemlok
