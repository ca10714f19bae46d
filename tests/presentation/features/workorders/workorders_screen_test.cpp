/*
 * Drives the work order screen, its filter bar, row menus, delegation dialog and completion flow
 * as real Qt widgets, with provider overrides supplying the data and a fake backend receiving what
 * is sent. A fixture hands its orders and users to the harness, signs a user in and shows the
 * screen; the tests then click, type or invalidate a provider and poll until the list model, a
 * dialog or the snack bar shows the outcome. Sign-in comes before the screen is built, and rows
 * can be read once the first load has arrived. Where nothing is expected to happen, the tests
 * first give it time to appear. Plain tests in between call the row, rights and delegation
 * functions without a screen.
 */
#include "../search/commit_search_fixture.h"
#include "core/async/next_turn.h"
#include "core/error.h"
#include "domain/entities/work_order.h"
#include "fake_backend/workorders_routes.h"
#include "presentation/features/workorders/workorder_actions.h"
#include "presentation/features/workorders/workorder_completion_flow.h"
#include "presentation/features/workorders/workorder_delegation.h"
#include "presentation/features/workorders/workorder_filter_bar.h"
#include "presentation/features/workorders/workorder_rows.h"
#include "presentation/features/workorders/workorder_visibility.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/features/workorders/workorders_screen.h"
#include "presentation/providers/company_names_provider.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"
#include "presentation/services/compliance_task_service.h"
#include "presentation/widgets/navigator.h"
#include "presentation/widgets/text_field.h"
#include "screenshots.h"
#include "shared/rbac/workorder_rights.h"
#include "shared/services/property/property_models.h"
#include "test_clock.h"
#include "wait_until.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

// Company, property and both dates are fixed, so two orders differ only in what the caller passes.
// The property p1 is the one that property() below describes, which is how a row finds its label.
WorkOrder order(const char* id, const char* status, const char* title, std::optional<QString> assignee = {},
                std::optional<QString> description = {}) {
    WorkOrder made{.id = UniqueId(QString::fromUtf8(id)),
                   .companyId = UniqueId(QStringLiteral("c1")),
                   .propertyId = UniqueId(QStringLiteral("p1")),
                   .title = QString::fromUtf8(title),
                   .description = std::move(description),
                   .status = QString::fromUtf8(status),
                   .dueDate = Timestamp::local(2030, 5, 17),
                   .createdAt = Timestamp::local(2024, 1, 2)};
    // The name is the same whatever id is passed, so an order for u2 carries the name of u1 too;
    // tests must tell assignees apart by id. Without an assignee both fields keep their defaults.
    if (assignee) {
        made.assigneeId = UniqueId(*assignee);
        made.assigneeName = QStringLiteral("Anna Andersson");
    }
    return made;
}

// Two orders count as complete ("klar" and "done") and two do not, so the list starts with 2 rows
// and has 4 once completed orders are shown. u1 is the user that open() signs in, which makes w1
// and w4 the viewer's own and leaves w2 and w3 to nobody. Many tests below depend on these counts
// and ids.
QList<WorkOrder> sampleOrders() {
    return {order("w1", "open", "Byt filter i fläktrum", QStringLiteral("u1")),
            order("w2", "klar", "Städa soprum"),
            order("w3", "pågår", "OVK besiktning", std::nullopt, QStringLiteral("Kontroll [_compliance:e1]")),
            order("w4", "done", "Radonmätning", QStringLiteral("u1"))};
}

PropertyWebsiteRecord property() {
    PropertyWebsiteRecord record{.companyId = QStringLiteral("c1"),
                                 .fingerprint = QStringLiteral("p1"),
                                 .name = QStringLiteral("Solgården")};
    record.address = PropertyAddress{.street = QStringLiteral("Storgatan 1")};
    // The id e1 is the one that w3's description refers to in its marker; change the two together
    // or the order loses its compliance state.
    record.rawPayload =
        makeRawPayload(Json{{"complianceEntries", Json::array({{{"id", "e1"}, {"nextDue", "2020-01-01"}}})}});
    return record;
}

// As the list itself answers, which reads the stored orders first: each refresh loads again.
Task<QList<WorkOrder>> onTheNextTurn(QList<WorkOrder> orders) {
    // Suspending once means that the task is still pending when the provider hands it out, so the
    // screen goes through a real load on each refresh instead of finding the orders ready.
    co_await NextTurn();
    co_return orders;
}

// Shows the screen over overridden providers: the orders given, one property and, by default, a
// user list that loads but is empty. Derived fixtures pass other orders or users to the
// constructor, because the overrides capture them by value when the harness is built.
class WorkordersScreenTest : public ::testing::Test {
protected:
    // Without users, the user list fails to load.
    explicit WorkordersScreenTest(QList<WorkOrder> orders = sampleOrders(),
                                  std::optional<QList<AuthUserRecord>> users = QList<AuthUserRecord>())
        : harness({workordersProvider.overrideWith([this, orders](Ref&) {
                       // Counts starts, not finished loads: the orders arrive a turn later. A test
                       // that waits for this number to grow must still give the result time to
                       // reach the list.
                       ++loads;
                       return onTheNextTurn(orders);
                   }),
                   propertyInventoryProvider.overrideWith(
                       [](Ref&) { return makeReadyTask(QList<PropertyWebsiteRecord>{property()}); }),
                   assignableUsersProvider.overrideWith([users](Ref&) {
                       // An absent list and an empty one are different cases. The first fails the
                       // load, which stops a new order with a message; the second succeeds and
                       // still lets an unassigned order be made.
                       return users ? makeReadyTask(*users)
                                    : makeFailedTask<QList<AuthUserRecord>>(Error(QStringLiteral("nätet")));
                   })}) {}

    // Signs in as u1 of company c1, then builds the screen and waits for rows. It fails for a list
    // that is meant to be empty, and since an ASSERT leaves only the function it stands in, the
    // calling test runs on after such a failure.
    void open(QSize size, Role role = Role::admin) {
        harness.signIn(role, "c1", {"c1"}, {}, "u1");
        screen = new WorkordersScreen(harness.container());
        harness.show(screen, size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list()->model()->rowCount() > 0; }));
    }
    QListView* list() const { return harness.find<QListView>("workorderList"); }
    // The cast is unchecked: it holds as long as the view is given the WorkorderListModel itself.
    // A proxy model put between them would break every test that reads rows through here.
    const WorkorderListModel& model() const {
        return *static_cast<const WorkorderListModel*>(list()->model());
    }

    // How often the orders were loaded.
    int loads = 0;
    // Declared after loads, since the override kept in here increments that counter. Members are
    // destroyed in reverse order, so the counter outlives whatever may still call the override.
    test::CommitSearchHarness harness;
    WorkordersScreen* screen = nullptr;
};

// 639 and 640 are the two sides of the breakpoint, so a change from "below" to "up to" would show
// here.
TEST_F(WorkordersScreenTest, CardsBelow640TableFrom640) {
    open({639, 800});
    EXPECT_NE(dynamic_cast<WorkorderCardDelegate*>(list()->itemDelegate()), nullptr);
    EXPECT_FALSE(harness.find("workorderTableHeader")->isVisible());
    // One pixel more must swap the delegate on the live list. The cast gives null for the card
    // delegate, so the wait ends once the table delegate is in place.
    harness.window()->resize(640, 800);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dynamic_cast<WorkorderTableDelegate*>(list()->itemDelegate()); }));
    EXPECT_TRUE(harness.find("workorderTableHeader")->isVisible());
}

TEST_F(WorkordersScreenTest, RowsReadTheStoredStatus) {
    open({1280, 800}, Role::forvaltare);
    // Completed orders are hidden until asked for; "klar" is one of them.
    EXPECT_EQ(model().rowCount(), 2);
    harness.find<QPushButton>("workorderShowCompleted")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().rowCount() == 4; }));
    // The count follows the rows left after filtering, not the orders loaded: 4 here with
    // completed orders shown, 1 in the search test further down.
    EXPECT_EQ(harness.find<QLabel>("workorderCount")->text(), "Totalt: 4 arbetsuppgifter");
    // The pointers refer to rows inside the model and hold until its rows are replaced, so nothing
    // below may change the list. Rows are looked up by id because the list sorts them differently
    // from sampleOrders().
    QHash<QString, const WorkorderRow*> rows;
    for (int i = 0; i < model().rowCount(); ++i)
        rows.insert(model().row(i).order.id.value(), &model().row(i));
    EXPECT_EQ(rows["w2"]->statusLabel, "Klar");
    EXPECT_TRUE(rows["w2"]->isDone) << "\"klar\" is complete and shows a ticked box";
    EXPECT_TRUE(rows["w4"]->isDone);
    EXPECT_EQ(rows["w3"]->statusLabel, "Håller på");
    // The marker in w3's description leads to entry e1 of the property, whose nextDue of
    // 2020-01-01 has passed, hence overdue. w1 has no marker and gets no state at all, which is
    // not the same as being in order.
    EXPECT_EQ(rows["w3"]->compliance, WorkorderComplianceState::overdue);
    EXPECT_EQ(rows["w1"]->compliance, std::nullopt);
    EXPECT_EQ(rows["w1"]->propertyLabel, "Solgården");
    EXPECT_EQ(rows["w2"]->assigneeLabel, "Otilldelad");
    // Completed orders come last.
    EXPECT_EQ(QSet<QString>({model().row(2).order.id.value(), model().row(3).order.id.value()}),
              QSet<QString>({"w2", "w4"}));
}

// The titles of the rows the list shows each time it is rebuilt.
QStringList shownTitles(const WorkorderListModel& model) {
    QStringList titles;
    for (int i = 0; i < model.rowCount(); ++i)
        titles.append(model.row(i).order.title);
    return titles;
}

// Enough orders that a search's rows are still being worked out when the next key comes.
QList<WorkOrder> manyOrders() {
    // Gives 3004 orders. The added ones are open, unassigned and have ids x0 to x2999; their
    // shared title does not contain "ovk", so that search still leaves exactly one row.
    QList<WorkOrder> orders = sampleOrders();
    // The temporary byte array behind constData() lives until the end of the whole expression, and
    // order() copies the text into a QString before that.
    for (int i = 0; i < 3000; ++i)
        orders.append(order(QStringLiteral("x%1").arg(i).toUtf8().constData(), "open", "Städa trapphus"));
    return orders;
}

class WorkordersManyOrdersTest : public WorkordersScreenTest {
protected:
    WorkordersManyOrdersTest()
        : WorkordersScreenTest(manyOrders()) {}
};

TEST_F(WorkordersManyOrdersTest, TypingShowsOnlyTheRowsOfTheLatestSearch) {
    open({1280, 800}, Role::forvaltare);
    auto* search = harness.find<QLineEdit>("workorderTitleSearch");
    // Each search starts its rows before the next is typed; the earlier ones must not land last.
    for (const char* text : {"s", "b", "by", "byt", "o", "ov"}) {
        search->setText(QString::fromUtf8(text));
        // A single pass of the event loop, not a wait: the work for this text can begin but need
        // not finish, so searches overlap as they do when someone types fast.
        QCoreApplication::processEvents();
    }
    QList<QStringList> shownAfterLastKey;
    // No event is processed between this connection and the last key, so every reset recorded here
    // comes after that key. Connected earlier, it would also record the rightful rows of "ov" and
    // the test would fail for no reason.
    QObject::connect(list()->model(), &QAbstractItemModel::modelReset, screen,
                     [&] { shownAfterLastKey.append(shownTitles(model())); });
    // Typed in lower case while the title has "OVK", so the search must also ignore case to find
    // it.
    search->setText(QStringLiteral("ovk"));
    const QStringList expected{"OVK besiktning"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles(model()) == expected; }));
    test::giveTimeToAppear(); // nothing marks rows of an earlier search that never come
    EXPECT_EQ(shownTitles(model()), expected);
    // The final rows alone would not reveal an older result that was shown briefly and then
    // replaced, so each list shown on the way is compared too.
    for (const QStringList& shown : shownAfterLastKey)
        EXPECT_EQ(shown, expected) << "rows of an earlier search were shown after the last key";
    EXPECT_EQ(harness.find<QLabel>("workorderCount")->text(), "Totalt: 1 arbetsuppgifter");
}

// At 800 × 600 the rows scroll, and their scroll bar takes width from the rows: the column titles
// stay over their columns, and the filter bar stacks its controls within the screen's width.
TEST_F(WorkordersManyOrdersTest, AtEightHundredBySixHundredTheTitlesStayOverTheirColumns) {
    open({1280, 800}, Role::admin);
    // Every user's orders, so that the rows scroll.
    auto* users = harness.find<QComboBox>("workorderUserFilter");
    users->setCurrentIndex(0);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex(), so the test
    // has to emit it for the filter to take effect.
    emit users->activated(0);
    // More than 1000 rows can only come from the added, unassigned orders, so this wait proves
    // that the filter has let go of the single user.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().rowCount() > 1000; }));
    harness.window()->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list()->verticalScrollBar()->isVisible(); }));
    // Delivers the events still queued by the resize, so that header and rows are both measured
    // after the scroll bar has taken its width.
    QCoreApplication::sendPostedEvents();
    auto* header = harness.find<WorkorderTableHeader>("workorderTableHeader");
    ASSERT_TRUE(header->isVisible());
    // The shared base class is enough here, since it is what gives the places of the box and the
    // menu button within a row.
    const auto* delegate = static_cast<const WorkorderRowDelegate*>(list()->itemDelegate());
    const QRect line = list()->visualRect(model().index(0));
    const auto cells = header->titleCells();
    // The header and the rows' viewport each count x from their own left edge. Going through
    // screen coordinates turns an x of the header into the matching x of the rows, so the two can
    // be compared directly.
    const auto inRows = [&](int x) {
        return list()->viewport()->mapFromGlobal(header->mapToGlobal(QPoint(x, 0))).x();
    };
    // The outermost cells are compared with what the delegate draws there: the first title starts
    // where the box starts and the last ends where the menu button ends. A header laid out over
    // the full width would miss the second by the width of the scroll bar.
    EXPECT_EQ(inRows(cells.front().left()), delegate->checkboxRect(line).left());
    EXPECT_EQ(inRows(cells.back().right()), delegate->menuButtonRect(line).right());
    // QRect::right() is left + width − 1, so the last pixel of a viewport 780 wide is 779, and
    // "less than the width" means fully inside.
    EXPECT_LT(inRows(cells.back().right()), list()->viewport()->width());

    auto* filters = harness.find<QWidget>("workorderFilterBar");
    auto* filterArea = harness.find<QScrollArea>("workorderFilterScroll");
    // A bar taller than its area scrolls to its end there, once the area has settled on its stacked
    // height; the rows keep room for a few orders.
    const auto hiddenHeight = [&] { return filters->height() - filterArea->viewport()->height(); };
    // Both answers are accepted as long as they agree: a bar that fits must show no scroll bar,
    // one that does not fit must show it. While the layout settles the two can disagree for a
    // moment, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return filterArea->verticalScrollBar()->isVisible() == (hiddenHeight() > 0); }));
    const int hidden = hiddenHeight();
    // The difference is negative when the area is the taller one: a bar of 120 in an area of 150
    // gives −30, and the scroll range is then 0.
    EXPECT_EQ(filterArea->verticalScrollBar()->maximum(), std::max(hidden, 0));
    EXPECT_GE(list()->height(), 160);
    const QRect screenArea(screen->mapToGlobal(QPoint()), screen->size());
    // Only the bar's own controls are looked at; widgets inside them, such as a combo box's inner
    // parts, are placed by their owner.
    for (QWidget* control : filters->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A hidden control is not laid out and may keep an old position, which would fail the
        // check without anyone seeing it on screen.
        if (control->isHidden())
            continue;
        SCOPED_TRACE(control->objectName().toStdString());
        const QRect placed(control->mapToGlobal(QPoint()), control->size());
        EXPECT_GE(placed.left(), screenArea.left());
        EXPECT_LE(placed.right(), screenArea.right());
    }
    if (test::Screenshots shots; shots.enabled())
        shots.save(harness.window(), "workorders_800x600");
}

// A model reset makes a view drop its current row and selection, so a refresh every few seconds
// that brings nothing new must not cause one.
TEST_F(WorkordersScreenTest, ARefreshWithTheSameOrdersLeavesTheListAsItIs) {
    open({1280, 800}, Role::forvaltare);
    harness.find<QPushButton>("workorderShowCompleted")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().rowCount() == 4; }));
    const QStringList before = shownTitles(model());
    int resets = 0;
    QObject::connect(list()->model(), &QAbstractItemModel::modelReset, screen, [&] { ++resets; });
    // Read after the four rows are in place, so that the wait below is met by the refresh this
    // test asks for.
    const int loaded = loads;
    harness.container().invalidate(workordersProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads == loaded + 1; }));
    test::giveTimeToAppear(); // nothing marks a reset that never comes
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(shownTitles(model()), before);
}

// Same orders, but with three users to choose among; u1 is the one who signs in.
class WorkordersWithUsersTest : public WorkordersScreenTest {
protected:
    WorkordersWithUsersTest()
        : WorkordersScreenTest(sampleOrders(),
                               QList<AuthUserRecord>{user("u1", "Anna Andersson"), user("u2", "Bertil Berg"),
                                                     user("u3", "Cecilia Ceder")}) {}
    // Static because the constructor calls it while preparing the arguments for the base class,
    // before this object may be used.
    static AuthUserRecord user(const char* id, const char* name) {
        return AuthUserRecord(QString::fromLatin1(id), QString::fromLatin1(id) + QStringLiteral("@x.se"),
                              QString::fromUtf8(name), QStringLiteral("fastighetsskotare"),
                              QStringLiteral("c1"), {}, {});
    }
};

// The list refreshes every five seconds; someone halfway through choosing a user keeps the choice.
TEST_F(WorkordersWithUsersTest, TheRefreshLeavesTheOpenUserListAsTheUserLeftIt) {
    open({1280, 800}, Role::admin);
    auto* users = harness.find<QComboBox>("workorderUserFilter");
    // Three users plus the entry at index 0, which stands for everyone's orders. That puts the
    // second user at index 2.
    ASSERT_EQ(users->count(), 4);
    users->showPopup();
    QAbstractItemView* choices = users->view();
    // This only highlights the entry in the open popup; the choice is made by Return further down.
    // If the refresh refilled the box in between, the highlight would be lost and Return would
    // choose something else.
    choices->setCurrentIndex(users->model()->index(2, 0));
    const int loaded = loads;
    harness.container().invalidate(workordersProvider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads == loaded + 1; }));
    test::giveTimeToAppear(); // nothing marks a list that is never rebuilt under the open choices
    ASSERT_TRUE(choices->isVisible());
    EXPECT_EQ(choices->currentIndex().row(), 2);
    QTest::keyClick(choices, Qt::Key_Return);
    EXPECT_EQ(users->currentText(), "Bertil Berg");
}

TEST(WorkorderRowRights, WhoMayToggleManageAndDeleteFollowsThePermissionTable) {
    // The viewer below is u1, so these are an order of nobody, one of another user and one of the
    // viewer's own: the three cases that the rights distinguish.
    const WorkOrder unassigned = order("a", "open", "A");
    const WorkOrder theirs = order("b", "open", "B", QStringLiteral("u2"));
    const WorkOrder mine = order("c", "open", "C", QStringLiteral("u1"));
    // Each step down the table takes something away: a forvaltare loses other people's orders, a
    // fastighetsskotare also loses deleting, and the last two roles may do nothing with these
    // orders.
    const struct {
        Role role;
        bool toggleUnassigned;
        bool manageMine;
        bool deleteMine;
        bool manageTheirs;
    } cases[] = {{Role::admin, true, true, true, true},
                 {Role::forvaltare, true, true, true, false},
                 {Role::fastighetsskotare, true, true, false, false},
                 {Role::kundservice, false, false, false, false},
                 {Role::revisor, false, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role).toStdString());
        // The rights come from the same workorderRights() that the application code offers, not
        // from a table made for the test, so this checks roles and row building together.
        const WorkorderViewer viewer{
            .isAdmin = c.role == Role::admin,
            .userId = QStringLiteral("u1"),
            .rights = workorderRights(RbacContext{.role = c.role, .companyId = "c1", .companyIds = {"c1"}})};
        const auto row = [&](const WorkOrder& o) {
            return makeWorkorderRow(o, viewer, {}, {}, Timestamp::now());
        };
        EXPECT_EQ(row(unassigned).canToggle, c.toggleUnassigned);
        // For the administrator this holds whatever canManage is; for every other role it demands
        // that an unassigned order can be ticked off, where the role allows it, but not managed.
        EXPECT_FALSE(row(unassigned).canManage && c.role != Role::admin);
        // One column serves both checks, since the right to tick off one's own order and the right
        // to manage it go together in each of these roles.
        EXPECT_EQ(row(mine).canToggle, c.manageMine);
        EXPECT_EQ(row(mine).canManage, c.manageMine);
        EXPECT_EQ(row(mine).canDelete, c.deleteMine);
        EXPECT_EQ(row(theirs).canToggle, c.manageTheirs);
        EXPECT_EQ(row(theirs).canManage, c.manageTheirs);
    }
}

// A status typed by people counts as complete as the completion itself counts it: the box is ticked,
// so that ticking it again never opens a completion that would then be refused as already done.
TEST(WorkorderRowStatus, TheBoxIsTickedForEveryCompletionStatusAsTyped) {
    // Case does not matter for the box, but the rest of the text must match: "ej klar" contains
    // "klar" and stays open. The label is more lenient than the box: " done" with its leading
    // space reads "Klar" yet is not ticked.
    const struct {
        const char* status;
        bool ticked;
        const char* label;
    } cases[] = {
        {"done", true, "Klar"},        {"Done", true, "Klar"},     {"klar", true, "Klar"},
        {"Klar", true, "Klar"},        {"KLAR", true, "Klar"},     {"completed", true, "Klar"},
        {"Completed", true, "Klar"},   {"complete", true, "Klar"}, {" done", false, "Klar"},
        {"ej klar", false, "Ej klar"}, {"open", false, "Ej klar"}, {"in_progress", false, "Håller på"},
        {"", false, "Ej klar"},
    };
    // Empty rights are enough, since the two fields checked here follow from the status and not
    // from what the viewer may do.
    const WorkorderViewer viewer{.isAdmin = true, .userId = QStringLiteral("u1"), .rights = {}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const WorkorderRow row =
            makeWorkorderRow(order("w", c.status, "Städa soprum"), viewer, {}, {}, Timestamp::now());
        EXPECT_EQ(row.isDone, c.ticked);
        EXPECT_EQ(row.statusLabel, QString::fromUtf8(c.label));
    }
}

// The box of an order typed "klar" asks to untick it: no completion is started for it.
TEST(WorkorderRowStatus, TheBoxOfAKlarOrderAsksToUntickIt) {
    // The administrator is used so that the click is not turned away for want of rights: the order
    // has no assignee.
    const WorkorderViewer viewer{
        .isAdmin = true,
        .userId = QStringLiteral("u1"),
        .rights = workorderRights(RbacContext{.role = Role::admin, .companyId = "c1", .companyIds = {"c1"}})};
    WorkorderListModel model;
    // The model takes its rows as a shared pointer to a constant vector, so a new list replaces
    // the old one as a whole and no row is edited in place.
    model.setRows(std::make_shared<const std::vector<WorkorderRow>>(std::vector<WorkorderRow>{
        makeWorkorderRow(order("w2", "klar", "Städa soprum"), viewer, {}, {}, Timestamp::now())}));
    // Declared after the model, so that it is destroyed first and does not outlive the rows it
    // shows.
    QListView view;
    view.setModel(&model);
    // setItemDelegate() does not take ownership; the view passed as parent is what deletes the
    // delegate.
    auto* delegate = new WorkorderTableDelegate(&view);
    view.setItemDelegate(delegate);
    view.resize(1000, 200);
    view.show();
    // The row's rectangle is asked for below, and it is reliable once the window is on screen and
    // laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QList<std::pair<int, bool>> asked;
    QObject::connect(delegate, &WorkorderRowDelegate::toggleRequested, [&asked](int row, bool checked) {
        asked.append({row, checked});
    });
    // The place of the box is asked from the delegate itself, so a change of the column layout
    // does not break the test.
    const QRect box = delegate->checkboxRect(view.visualRect(model.index(0)));
    // Item views receive mouse events on their viewport; a click sent to the view itself would not
    // reach the row.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center());
    // The flag is the state asked for, not the one shown: false means untick. Had "klar" been
    // taken as open, the click would have asked for true.
    EXPECT_EQ(asked, (QList<std::pair<int, bool>>{{0, false}}));
}

TEST(WorkorderFilterBarLayout, OneRowFrom900InsideTheFrame) {
    QWidget host;
    host.resize(1200, 400);
    auto* bar = new WorkorderFilterBar(&host);
    host.show();
    // The limit applies to the space inside the frame, so the frame's width is measured and added
    // back. With a frame of 2 pixels, 899 inside means a bar of 901.
    const int frame = bar->width() - bar->contentsRect().width();
    // The third step goes back below the limit, so that the bar must also leave the row layout
    // again and not only enter it.
    for (const auto& [inside, row] : {std::pair{899, false}, {900, true}, {899, false}}) {
        bar->resize(inside + frame, 200);
        EXPECT_EQ(bar->isRow(), row) << inside;
    }
}

TEST(WorkorderFilterBarLayout, TheRowStaysInsideItsFrameAndKeepsItsWidthsWhenThereIsRoom) {
    QWidget host;
    host.resize(1400, 400);
    auto* bar = new WorkorderFilterBar(&host);
    // A four-digit count makes the count label wider than usual, which leaves less room for the
    // other controls in the row.
    bar->setCount(1234);
    host.show();
    const int frame = bar->width() - bar->contentsRect().width();
    // The two settings are run on the same bar, so switching must also free or take the space of
    // controls that are shown for one of them only.
    for (const bool admin : {true, false}) {
        bar->setAdmin(admin);
        // 900 is the narrowest width that still gives one row, hence the tightest fit; the wider
        // ones check that added room is shared out without overlap.
        for (const int inside : {900, 1066, 1300}) {
            SCOPED_TRACE(std::to_string(inside) + (admin ? " admin" : ""));
            bar->resize(inside + frame, 200);
            // Pending layout work is delivered and the layout is then forced, so the positions
            // read below belong to this width and not to the one before.
            QCoreApplication::sendPostedEvents();
            bar->layout()->activate();
            QList<QRect> placed;
            for (QWidget* control : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (control->isHidden())
                    continue;
                EXPECT_TRUE(bar->contentsRect().contains(control->geometry()))
                    << control->objectName().toStdString();
                // Each control is compared with those placed before it, so every pair is checked
                // once.
                for (const QRect& other : placed)
                    EXPECT_FALSE(other.intersects(control->geometry()))
                        << control->objectName().toStdString();
                placed.append(control->geometry());
            }
        }
        // Read after the inner loop, so the bar is at its widest, 1300 inside. At 900 the field
        // may be narrower, which is why the width is not checked there.
        EXPECT_EQ(bar->findChild<QWidget*>("workorderTitleSearch")->width(), 220) << "room for every field";
    }
}

TEST(WorkorderDelegationRules, IdsUnitAndCompany) {
    // Company c9 and property p2 differ from the session's values below, so each field of the
    // order shows where it was taken from.
    PropertyWebsiteRecord chosen{.companyId = QStringLiteral("c9"), .fingerprint = QStringLiteral("p2")};
    // One fixed moment is used for every order in this test. Ids derived from the time alone would
    // then be equal, which the comparison further down rules out.
    const Timestamp at = Timestamp::fromMicrosecondsSinceEpoch(1700000000123456, Timestamp::Kind::Local);
    DelegatedWorkorderDraft draft{.title = QStringLiteral("Byt lampa"), .property = chosen, .status = "open"};
    const DelegationContext elsewhere{
        .sessionPropertyId = QStringLiteral("p1"), .sessionUnitId = QStringLiteral("lgh-1"), .createdAt = at};
    QList<WorkOrder> orders = delegatedWorkorders(draft, elsewhere);
    ASSERT_EQ(orders.size(), 1);
    // QUuid turns text that is not a UUID into a null id, so isNull() checks the form as well as
    // the presence of the id.
    const QUuid firstId(orders[0].id.value());
    EXPECT_FALSE(firstId.isNull()) << "an id of its own, that the backend keeps: "
                                   << orders[0].id.value().toStdString();
    EXPECT_EQ(orders[0].companyId.value(), "c9");
    EXPECT_EQ(orders[0].unitId, std::nullopt) << "another property's unit stays off the order";
    EXPECT_EQ(orders[0].assigneeId, std::nullopt);

    // The name is empty and the company is c5, neither the property's nor the session's. The order
    // must show the address in place of the name and must not take over c5.
    draft.assignees = {AuthUserRecord(QStringLiteral("u5"), QStringLiteral("e@x.se"), QString(),
                                      QStringLiteral("forvaltare"), QStringLiteral("c5"), {}, {})};
    DelegationContext here = elsewhere;
    // The session's property is now the chosen one, p2, and so its unit lgh-1 goes onto the order;
    // before, with p1 in the session, it was left out.
    here.sessionPropertyId = QStringLiteral("p2");
    orders = delegatedWorkorders(draft, here);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_NE(QUuid(orders[0].id.value()), firstId) << "each order its own id, also at the same moment";
    EXPECT_EQ(orders[0].unitId, UniqueId(QStringLiteral("lgh-1")));
    EXPECT_EQ(orders[0].companyId.value(), "c9") << "the property's company, not the assignee's";
    EXPECT_EQ(orders[0].assigneeName, "e@x.se");

    here.accessCompanyId = QStringLiteral("c1");
    EXPECT_EQ(delegatedWorkorders(draft, here)[0].companyId.value(), "c9")
        << "an order on another company's property is that company's, whichever company is active";
    // With no company on the property, the active company is used: c9 gives way to c1 only now,
    // although c1 was already set in the check above.
    draft.property.companyId.clear();
    EXPECT_EQ(delegatedWorkorders(draft, here)[0].companyId.value(), "c1");

    // The chosen property has no address yet, so the label is empty, without a lone dash.
    EXPECT_EQ(delegationPropertyLabel(chosen), "");
    // The spaces around the street are trimmed, while the label starts with its own separator so
    // that it can follow a name directly.
    chosen.address = PropertyAddress{.street = QStringLiteral(" Storgatan 1 ")};
    EXPECT_EQ(delegationPropertyLabel(chosen), " – Storgatan 1");
}

// The user list loads but is empty, so the unassigned entry is what the box shows, and the dialog
// can be accepted without typing anything.
TEST_F(WorkordersScreenTest, DelegationWithoutUsersCreatesOneUnassignedOrder) {
    open({1280, 800});
    auto* create = harness.find<QPushButton>("workorderCreateButton");
    ASSERT_TRUE(create->isVisible());
    create->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("delegationCreate") != nullptr; }));
    EXPECT_EQ(harness.find<QComboBox>("delegationAssignee")->currentText(), "Otilldelad (alla kan se)");
    harness.find<QPushButton>("delegationCreate")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == "Arbetsuppgift skapad (otilldelad)."; }));
    // The screen's list comes from an override and would not show the new order, so the result is
    // read from what the backend has stored.
    const QList<Json> created = harness.backend.state<test::WorkOrdersState>().all();
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0]["title"], "Ny arbetsuppgift");
    EXPECT_EQ(created[0]["propertyId"], "p1");
}

// A row's menu choice as the user makes it: the row's menu opens and the entry is chosen.
void chooseFromMenu(QListView* list, int row, const char* value) {
    // Emitting the delegate's signal opens the menu as a click on the row's button would, without
    // depending on where the button is drawn.
    emit static_cast<WorkorderRowDelegate*>(list->itemDelegate())->menuRequested(row, QPoint(10, 10));
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        menu = list->window()->findChild<QMenu*>("workorderStatusMenu");
        return menu != nullptr;
    }));
    // Entries are found by object name, built from the stored value and not from the Swedish text,
    // so wording can change without breaking the tests.
    auto* action = menu->findChild<QAction*>(QStringLiteral("workorderMenu_") + QString::fromUtf8(value));
    ASSERT_NE(action, nullptr) << value;
    // trigger() runs the choice but does not close the popup, so the menu is closed by hand; left
    // open, it would keep taking mouse and keyboard input.
    action->trigger();
    menu->close();
}

// Passing no list at all makes the user load fail, unlike the base fixture's empty list.
class WorkordersUsersFailTest : public WorkordersScreenTest {
protected:
    WorkordersUsersFailTest()
        : WorkordersScreenTest(sampleOrders(), std::nullopt) {}
};

TEST_F(WorkordersUsersFailTest, NewOrderSaysThatTheUsersCouldNotBeLoaded) {
    open({1280, 800}, Role::forvaltare);
    harness.find<QPushButton>("workorderCreateButton")->click();
    // Waits for any message instead of the right one, so a wrong text fails on the next line with
    // both versions printed, not as a bare timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.snackBar().isEmpty(); }));
    EXPECT_EQ(harness.snackBar(), "Kunde inte hämta användarna: nätet");
    EXPECT_EQ(harness.find("delegationCreate"), nullptr);
}

// The entries of the menu a row offers.
QStringList menuEntries(QListView* list) {
    QStringList entries;
    QMenu* menu = nullptr;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one; the null check below does the leaving instead. The caller must have opened the
    // menu before.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        menu = list->window()->findChild<QMenu*>("workorderStatusMenu");
        return menu != nullptr;
    }));
    if (!menu)
        return entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            entries.append(action->text());
    // Deleting the menu removes the popup at once, so it no longer takes the keys that follow and
    // a later search by name cannot find this old one.
    delete menu;
    return entries;
}

TEST_F(WorkordersScreenTest, ACaretakerIsNotOfferedToDeleteHerOwnOrder) {
    open({1280, 800}, Role::fastighetsskotare);
    // w1 is open and the viewer's own, so it is among the rows shown from the start. The loop
    // relies on that, since it has no end of its own.
    int row = 0;
    while (model().row(row).order.id.value() != u"w1")
        ++row;
    emit static_cast<WorkorderRowDelegate*>(list()->itemDelegate())->menuRequested(row, QPoint(10, 10));
    // The three statuses are there because she may manage her own order; "Ta bort", which a
    // forvaltare gets in the next test, is missing.
    EXPECT_EQ(menuEntries(list()), (QStringList{"Öppen", "Pågår", "Klar"}));
}

TEST_F(WorkordersScreenTest, RowsAreUsableFromTheKeyboard) {
    open({1280, 800}, Role::forvaltare);
    int row = 0;
    while (model().row(row).order.id.value() != u"w1")
        ++row;
    list()->setFocus();
    // The keys act on the view's current row, so it must be set before the first key is sent.
    list()->setCurrentIndex(list()->model()->index(row, 0));
    QTest::keyClick(list(), Qt::Key_Menu);
    EXPECT_EQ(menuEntries(list()), (QStringList{"Öppen", "Pågår", "Klar", "Ta bort"}));
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // The menu before the first round, and the dialog before the second, have taken the focus;
        // without giving it back, the key would not go to the list.
        list()->setFocus();
        QTest::keyClick(list(), key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionCancel") != nullptr; }))
            << "the row's box asks for the completion";
        // Cancelling leaves the order open, so the second key meets the same row in the same state
        // and must ask for the completion again.
        harness.find<QPushButton>("completionCancel")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("completionCancel") == nullptr; }));
    }
}

// Pairs a menu entry with the HTTP method its choice sends; the method selects the fault, the
// extra confirmation step and the request to look for.
struct SaveFailureCase {
    const char* menuValue;
    const char* method;
};

class WorkorderSaveFailureTest : public WorkordersScreenTest,
                                 public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(WorkorderSaveFailureTest, SaysWhyAndTheRowKeepsItsStoredStatus) {
    const SaveFailureCase& c = GetParam();
    open({1280, 800}, Role::forvaltare);
    harness.find<QPushButton>("workorderShowCompleted")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().rowCount() == 4; }));
    // The fault is set on the route pattern, while the recorded request has the real id in its
    // path, w1.
    harness.backend.addFault(c.method, "/api/workorders/:id", test::Fault::withStatus(503));
    int row = 0;
    while (model().row(row).order.id.value() != u"w1")
        ++row;
    const QString statusBefore = model().row(row).statusLabel;
    chooseFromMenu(list(), row, c.menuValue);
    // Deleting asks for confirmation first, so no request leaves until that is pressed; a status
    // change is sent straight from the menu.
    if (QByteArray(c.method) == "DELETE") {
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("workorderDeleteConfirm") != nullptr; }));
        harness.find<QPushButton>("workorderDeleteConfirm")->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !harness.snackBar().isEmpty(); }, 10'000));
    EXPECT_EQ(harness.snackBar(), "Kunde inte spara ändringarna: servern svarade med ett fel (status 503)");
    // The message alone could come from a failure before anything was sent. Finding the request
    // shows that the backend was asked and refused.
    bool sent = false;
    for (const test::ReceivedRequest& request : harness.backend.requests())
        sent = sent || (request.method == QLatin1String(c.method) && request.path == u"/api/workorders/w1");
    EXPECT_TRUE(sent);
    // Must stop the test when a row is gone: the index was found before the save, and the lines
    // below use it again.
    ASSERT_EQ(model().rowCount(), 4) << "a failed delete keeps the row";
    EXPECT_EQ(model().row(row).order.id.value(), "w1");
    EXPECT_EQ(model().row(row).statusLabel, statusBefore);
}

// The method doubles as the name of each case, so two cases with the same method would clash;
// names must also be plain letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(StatusAndDelete, WorkorderSaveFailureTest,
                         ::testing::Values(SaveFailureCase{"in_progress", "PATCH"},
                                           SaveFailureCase{"delete", "DELETE"}),
                         [](const auto& info) { return std::string(info.param.method); });

class WorkordersRefreshTest : public WorkordersScreenTest {
protected:
    // Set up with the fixture, before open() builds the screen, so the screen's refresh is already
    // timed by this clock and moves only with advance().
    test::TestClock clock;
};

TEST_F(WorkordersRefreshTest, TheFiveSecondRefreshIsNotRestartedByOtherUpdates) {
    using namespace std::chrono_literals;
    open({1280, 800});
    // Taken once rows are shown, so the first load is already counted and each refresh adds
    // exactly one.
    const int first = loads;
    // The inventory reloads on its own, and a search changes: both rebuild the list.
    clock.advance(3s);
    harness.container().invalidate(propertyInventoryProvider);
    harness.find<QLineEdit>("workorderTitleSearch")->setText(QStringLiteral("filter"));
    test::giveTimeToAppear(); // nothing marks a load that never starts
    EXPECT_EQ(loads, first);
    // 3 s + 2 s reaches the five seconds counted from the start. Had the updates at 3 s restarted
    // the wait, the refresh would not be due until 8 s and this check would fail.
    clock.advance(2s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return loads == first + 1; }))
        << "the refresh comes five seconds after the screen was built, whatever happened in between";
    // A second round shows that the refresh repeats and is not a single delayed load.
    clock.advance(5s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return loads == first + 2; }));
}

// Has neither address nor payload, so a label built from it can rest on the name alone.
PropertyWebsiteRecord propertyOf(const char* companyId, const char* fingerprint, const char* name) {
    return PropertyWebsiteRecord{.companyId = QString::fromUtf8(companyId),
                                 .fingerprint = QString::fromUtf8(fingerprint),
                                 .name = QString::fromUtf8(name)};
}

// roleName() turns the role into its stored text, so a user made here carries the same spelling as
// the role compared elsewhere.
AuthUserRecord person(const char* id, const char* name, Role role, const char* companyId,
                      QStringList properties = {}) {
    return AuthUserRecord(QString::fromUtf8(id), QString::fromUtf8(id) + QStringLiteral("@example.se"),
                          QString::fromUtf8(name), roleName(role), QString::fromUtf8(companyId), {},
                          properties);
}

// An administrator with two companies in view delegates; the people are those of both companies.
class WorkorderDelegationTest : public ::testing::Test {
protected:
    WorkorderDelegationTest()
        : harness({workordersProvider.overrideWith([](Ref&) { return makeReadyTask(QList<WorkOrder>()); }),
                   propertyInventoryProvider.overrideWith([](Ref&) {
                       // Both company-wide records have the same fingerprint and the same name, so
                       // only the company tells them apart. Anything that looks a property up by
                       // fingerprint alone would mix them up.
                       PropertyWebsiteRecord ownWide =
                           propertyOf("c1", "__company_regelcenter__", "Gäller samtliga fastigheter");
                       PropertyWebsiteRecord otherWide =
                           propertyOf("c2", "__company_regelcenter__", "Gäller samtliga fastigheter");
                       for (PropertyWebsiteRecord* wide : {&ownWide, &otherWide})
                           wide->rawPayload = makeRawPayload(Json{{"companyRegelcenter", true}});
                       return makeReadyTask(QList<PropertyWebsiteRecord>{
                           propertyOf("c1", "kvarnen", "Kvarnen 2"), ownWide,
                           propertyOf("c2", "majorna", "Majorna 214:7"), otherWide});
                   }),
                   companyNamesProvider.overrideWith([](Ref&) {
                       return makeReadyTask(QHash<QString, QString>{{"c1", "Björkhaga Fastigheter AB"},
                                                                    {"c2", "Strandviks Bostäder AB"}});
                   }),
                   assignableUsersProvider.overrideWith([](Ref&) {
                       // The drifttekniker and the myndighet user of c1 and the kundservice user
                       // of c2 are here to be left out of the assignee list; the others are
                       // offered, each for a property of their own company.
                       return makeReadyTask(QList<AuthUserRecord>{
                           person("karin", "Karin Holm", Role::fastighetsskotare, "c1", {"kvarnen"}),
                           person("johan", "Johan Ek", Role::drifttekniker, "c1"),
                           person("maria", "Maria Tillsyn", Role::myndighet, "c1"),
                           person("mikael", "Mikael Åberg", Role::fastighetsskotare, "c2"),
                           person("lena", "Lena Vik", Role::kundservice, "c2"),
                           person("sara", "Sara Nyström", Role::forvaltare, "c2")});
                   })}) {}

    // The order list is empty in this fixture, so there are no rows to wait for and the button is
    // pressed right away. c1 is the active company, c2 merely one the administrator can also see.
    void openDialog(QSize size = {1280, 800}) {
        harness.signIn(Role::admin, "c1", {"c1", "c2"}, {}, "astrid");
        harness.show(new WorkordersScreen(harness.container()), size);
        harness.find<QPushButton>("workorderCreateButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("delegationCreate") != nullptr; }));
    }
    // A box that is not there gives an empty list, so the comparison in the test fails with a
    // readable difference.
    QStringList items(const char* name) const {
        QStringList texts;
        auto* box = harness.find<QComboBox>(QString::fromUtf8(name));
        for (int i = 0; box && i < box->count(); ++i)
            texts.append(box->itemText(i));
        return texts;
    }
    // The property must be chosen before the assignee, because changing it fills the assignee box
    // anew.
    void choose(const char* name, const QString& text) const {
        auto* box = harness.find<QComboBox>(QString::fromUtf8(name));
        const int index = box->findText(text);
        // findText() gives −1 for a text that is not offered; setting that index would clear the
        // box and hide the reason for the failure.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    test::CommitSearchHarness harness;
};

TEST_F(WorkorderDelegationTest, AnOrderOnAnotherCompanysPropertyGoesToOneOfItsPeopleWhoThenSeesIt) {
    openDialog();
    EXPECT_EQ(items("delegationAssignee"), (QStringList{"Otilldelad (alla kan se)", "Karin Holm"}))
        << "on Kvarnen 2 only Björkhaga's caretaker of that property may complete an order";
    choose("delegationProperty", QStringLiteral("Majorna 214:7"));
    EXPECT_EQ(items("delegationAssignee"),
              (QStringList{"Otilldelad (alla kan se)", "Mikael Åberg", "Sara Nyström"}));
    choose("delegationAssignee", QStringLiteral("Mikael Åberg"));
    harness.find<QPushButton>("delegationCreate")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == "Arbetsuppgift delegerad."; }));

    const QList<Json> created = harness.backend.state<test::WorkOrdersState>().all();
    ASSERT_EQ(created.size(), 1);
    // The order belongs to the property's company, c2, although c1 is the one the administrator is
    // signed in to.
    EXPECT_EQ(created[0]["companyId"], "c2");
    EXPECT_EQ(created[0]["assigneeId"], "mikael");
    // Mikael, signed in, sees it and may complete it.
    const auto text = [&](const char* key) {
        return QString::fromStdString(created[0][key].get<std::string>());
    };
    // Rebuilt from the stored JSON and not from the dialog's values, so what is checked next is
    // what the backend was really given.
    const WorkOrder stored{.id = UniqueId(text("id")),
                           .companyId = UniqueId(text("companyId")),
                           .propertyId = UniqueId(text("propertyId")),
                           .assigneeId = UniqueId(text("assigneeId"))};
    // The person's own context knows only c2. Had the order been filed under c1, the check below
    // would find nothing.
    const RbacContext mikael{Role::fastighetsskotare, QStringLiteral("c2"), {QStringLiteral("c2")}, {}};
    EXPECT_EQ(scopeWorkorders({stored},
                              workorderVisibility(mikael, QStringLiteral("mikael"), {QStringLiteral("c2")}))
                  .size(),
              1);
    // Seeing an order and being allowed to change it are decided by separate functions, so both
    // are asked.
    EXPECT_TRUE(workorderRights(mikael, stored).mayChange);
}

TEST_F(WorkorderDelegationTest, TheCompanyWideChoicesNameTheirCompany) {
    openDialog();
    EXPECT_EQ(items("delegationProperty"),
              (QStringList{"Kvarnen 2", "Gäller samtliga fastigheter – Björkhaga Fastigheter AB",
                           "Majorna 214:7", "Gäller samtliga fastigheter – Strandviks Bostäder AB"}));
    // An ordinary property keeps its bare name, and an empty table of company names does no harm
    // to it.
    EXPECT_EQ(delegationPropertyLabels({propertyOf("c1", "kvarnen", "Kvarnen 2")}, {}),
              QStringList{"Kvarnen 2"});
}

TEST_F(WorkorderDelegationTest, AManagerLimitedToAPropertyIsOfferedOnlyThatProperty) {
    // Signs in on its own instead of through openDialog(), since the limit to one property is part
    // of the user's context and must be there before the screen is built.
    harness.signIn(Role::forvaltare, "c1", {"c1"}, {"kvarnen"}, "lars");
    harness.show(new WorkordersScreen(harness.container()));
    harness.find<QPushButton>("workorderCreateButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("delegationCreate") != nullptr; }));
    EXPECT_EQ(items("delegationProperty"), QStringList{"Kvarnen 2"})
        << "neither the company-wide card nor another company's property";
}

TEST_F(WorkorderDelegationTest, ARefusedDelegationOpensAgainWithWhatWasTyped) {
    openDialog();
    choose("delegationProperty", QStringLiteral("Majorna 214:7"));
    choose("delegationAssignee", QStringLiteral("Sara Nyström"));
    harness.find<TextField>("delegationTitle")->setText("Byt filter i fläktrum");
    harness.find<QPlainTextEdit>("delegationDescription")->setPlainText("Filter F7, två stycken.");
    // The fault answers one request and is then used up, which is why the second press further
    // down succeeds without any clean-up.
    harness.backend.addFault("POST", "/api/workorders",
                             test::Fault::withStatus(403, R"({"error":"Forbidden"})"));
    harness.find<QPushButton>("delegationCreate")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return harness.snackBar().startsWith("Misslyckades att skapa arbetsuppgift: "); }));
    // All four values are compared after the dialog is back, with the assignee restored after the
    // property; in the other order the refilled box would have lost the choice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find("delegationCreate") != nullptr; }));
    EXPECT_EQ(harness.find<TextField>("delegationTitle")->text(), "Byt filter i fläktrum");
    EXPECT_EQ(harness.find<QPlainTextEdit>("delegationDescription")->toPlainText(),
              "Filter F7, två stycken.");
    EXPECT_EQ(harness.find<QComboBox>("delegationProperty")->currentText(), "Majorna 214:7");
    EXPECT_EQ(harness.find<QComboBox>("delegationAssignee")->currentText(), "Sara Nyström");

    harness.find<QPushButton>("delegationCreate")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.snackBar() == "Arbetsuppgift delegerad."; }));
    const QList<Json> created = harness.backend.state<test::WorkOrdersState>().all();
    // One order after two presses: the refused request stored nothing.
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0]["title"], "Byt filter i fläktrum");
    EXPECT_EQ(created[0]["assigneeId"], "sara");
}

// A delegation whose answer goes astray, and what it makes and tells then.
struct AstrayDelegation {
    // Used as the case's name in the test output, so it must be unique and free of spaces.
    const char* name;
    // Run just before the button is pressed, so the faults meet the creation and what follows it,
    // not the opening of the dialog.
    std::function<void(test::FakeBackend&)> arrange;
    // How many orders the backend holds afterwards, whatever the user was told.
    std::size_t orders;
    const char* told; // the beginning of the message
    bool asksAgain;   // the dialog opens again with what was typed
};

class AstrayDelegationTest : public WorkorderDelegationTest,
                             public ::testing::WithParamInterface<AstrayDelegation> {};

// One press makes at most one order, with the client's production time limits: an order stored
// whose answer was lost or late is found and told done; a refusal leaves none and asks again; where
// even the look fails, the message says that it is not known and nothing offers a second try.
TEST_P(AstrayDelegationTest, MakesAtMostOneOrderAndTellsWhatHappened) {
    const AstrayDelegation& c = GetParam();
    // Created before the dialog, so that the client's time limits are measured on this clock and
    // pass without real waiting.
    test::TestClock clock;
    openDialog();
    choose("delegationProperty", QStringLiteral("Majorna 214:7"));
    choose("delegationAssignee", QStringLiteral("Sara Nyström"));
    harness.find<TextField>("delegationTitle")->setText("Byt filter i fläktrum");
    c.arrange(harness.backend);
    harness.find<QPushButton>("delegationCreate")->click();
    // Moves the clock on while it polls. With a clock that stands still, a lost answer would not
    // run into its time limit and the message would not come.
    ASSERT_TRUE(test::advanceUntil(clock, [&] {
        return harness.snackBar().startsWith(QString::fromUtf8(c.told));
    })) << harness.snackBar().toStdString();
    EXPECT_EQ(harness.backend.state<test::WorkOrdersState>().all().size(), c.orders);
    // Counts what reached the backend, refused requests included, so a hidden retry shows even if
    // it stored nothing.
    qsizetype posts = 0;
    for (const test::ReceivedRequest& request : harness.backend.requests())
        posts += request.method == u"POST" && request.path == u"/api/workorders";
    EXPECT_EQ(posts, 1) << "never sent twice";
    if (c.asksAgain) {
        ASSERT_TRUE(test::waitUntil([&] { return harness.find("delegationCreate") != nullptr; }));
        EXPECT_EQ(harness.find<TextField>("delegationTitle")->text(), "Byt filter i fläktrum");
    } else {
        // Nothing signals a dialog that stays closed, so it gets its chance to open before its
        // absence is checked.
        test::giveTimeToAppear();
        EXPECT_EQ(harness.find("delegationCreate"), nullptr);
    }
}

// The first three cases store the order and differ in what the client can learn about it; the last
// two store nothing, so asking again cannot make a duplicate.
INSTANTIATE_TEST_SUITE_P(
    EachWayAnAnswerGoesAstray, AstrayDelegationTest,
    ::testing::Values(
        AstrayDelegation{"AnswerLost",
                         [](test::FakeBackend& backend) {
                             backend.addFault("POST", "/api/workorders", test::Fault::answerLost());
                         },
                         1, "Arbetsuppgift delegerad.", false},
        AstrayDelegation{"AnswerAfterTheReceiveLimit",
                         [](test::FakeBackend& backend) {
                             backend.addFault("POST", "/api/workorders",
                                              test::Fault::answeredLate(std::chrono::seconds(2)));
                         },
                         1, "Arbetsuppgift delegerad.", false},
        AstrayDelegation{"AnswerLostAndNotReadBack",
                         [](test::FakeBackend& backend) {
                             backend.addFault("POST", "/api/workorders", test::Fault::answerLost());
                             // The fault is repeated 100 times so that looking for the order keeps
                             // failing. The order exists, yet the client cannot know it, and the
                             // message says neither done nor failed.
                             backend.addFault("GET", "/api/workorders", test::Fault::withStatus(503), 100);
                         },
                         1, "Arbetsuppgiften skickades, men ", false},
        AstrayDelegation{"Unavailable",
                         [](test::FakeBackend& backend) {
                             // A 503 here comes in place of storing the order, unlike a lost
                             // answer, so it is handled like a refusal and the dialog returns.
                             backend.addFault("POST", "/api/workorders", test::Fault::withStatus(503));
                         },
                         0, "Misslyckades att skapa arbetsuppgift: ", true},
        AstrayDelegation{"Forbidden",
                         [](test::FakeBackend& backend) {
                             backend.addFault("POST", "/api/workorders", test::Fault::withStatus(403));
                         },
                         0, "Misslyckades att skapa arbetsuppgift: ", true}),
    [](const ::testing::TestParamInfo<AstrayDelegation>& info) { return info.param.name; });

TEST_F(WorkorderDelegationTest, EveryFieldShowsWholeInASmallWindow) {
    openDialog({800, 600});
    auto* dialog = harness.find("delegationDialog");
    ASSERT_NE(dialog, nullptr);
    // The description keeps its own fixed height of three lines.
    for (const char* name : {"delegationAssignee", "delegationProperty", "delegationTitle",
                             "delegationStatus", "delegationDueDate"}) {
        SCOPED_TRACE(name);
        QWidget* field = harness.find(QString::fromUtf8(name));
        ASSERT_NE(field, nullptr);
        // A layout short of room can press a field below its minimum size hint, which cuts off its
        // text; this catches that at the smallest window the tests use.
        EXPECT_GE(field->height(), field->minimumSizeHint().height());
    }
    if (test::Screenshots shots; shots.enabled())
        shots.save(harness.window(), "delegation_800x600");
}

TEST_F(WorkordersScreenTest, Screenshots) {
    test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << shots.skipReason();
    // 1100 is above the 640 limit and gives the table; 420 further down is below it and gives the
    // cards.
    open({1100, 700});
    harness.find<QPushButton>("workorderShowCompleted")->click();
    // There is no condition to poll for a finished picture, so a short fixed pause lets rows and
    // layout settle.
    QTest::qWait(100);
    shots.save(harness.window(), "workorders_table");
    harness.window()->resize(420, 800);
    QTest::qWait(100);
    shots.save(harness.window(), "workorders_cards");
}

// The list of the user signed in before (here an empty one) is not shown as the administrator's while
// the administrator's own loads.
TEST(WorkordersScreenLoading, AListFromBeforeTheSignInIsNotShownWhileTheNewOneLoads) {
    // Holds one unanswered load for each run of the provider, in order, so the test decides when
    // each is answered. Declared before the harness, it outlives the override that appends to it.
    QList<TaskSource<QList<WorkOrder>>> answers;
    test::CommitSearchHarness harness({workordersProvider.overrideWith([&answers](Ref& ref) {
        (void)ref.watch(rbacProvider);
        answers.append(TaskSource<QList<WorkOrder>>());
        return answers.last().task();
    })});
    harness.signIn(Role::drifttekniker, "c1", {"c1"}, {}, "johan");
    harness.show(new WorkordersScreen(harness.container()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }));
    // Answers the first user's load with no orders. The label for an empty list is then on screen,
    // and must go away once the next user signs in.
    answers.last().setValue(QList<WorkOrder>());
    auto* empty = harness.find<QLabel>("workordersEmpty");
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty->isVisible(); }));

    harness.signIn(Role::admin, "c1", {"c1"}, {}, "u1");
    // Two entries mean that the new load has started, and it is still unanswered: this is the
    // moment in which the old list could wrongly be shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }));
    EXPECT_TRUE(test::waitUntil([&] { return harness.find("workordersLoading")->isVisible(); }));
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(harness.find("workordersLoading")->isVisible());

    answers.last().setValue(sampleOrders());
    EXPECT_TRUE(QTest::qWaitFor([&] { return harness.find<QListView>("workorderList")->isVisible(); }));
}

// Every dialog of the screen, at the application's size and at 800 × 600, for a look by eye.
TEST_F(WorkordersScreenTest, DialogScreenshots) {
    test::Screenshots shots;
    if (!shots.enabled())
        GTEST_SKIP() << shots.skipReason();
    open({1280, 800});
    ProviderContainer& container = harness.container();
    // Equal to the orders the fixture loads, so the flows below are started for orders that the
    // screen shows as well.
    const QList<WorkOrder> orders = sampleOrders();
    const auto shown = [&](const char* name) {
        return QTest::qWaitFor([&] { return harness.find<QObject>(QString::fromUtf8(name)) != nullptr; });
    };
    // The flow does not end until its dialog is closed, so it is detached and runs on while the
    // test takes its pictures.
    const auto delegate = [&] { createDelegatedWorkorder(screen, container).detach(); };
    const auto complete = [&] { runWorkorderCompletionFlow(screen, orders[0], container).detach(); };
    // The same flow opens a different dialog depending on the order: orders[0] is open and asks
    // for a completion, orders[3] is done and shows the completed one.
    const auto showCompleted = [&] { runWorkorderCompletionFlow(screen, orders[3], container).detach(); };
    const auto editCompleted = [&] {
        showCompleted();
        // The edit button belongs to a dialog that opens later, so it must be waited for. A
        // failure here leaves the lambda only; the wait for the dialog in the loop then ends the
        // test.
        ASSERT_TRUE(shown("completedEdit"));
        harness.find<QPushButton>("completedEdit")->click();
    };
    const struct {
        const char* name;
        const char* shown;
        std::function<void()> open;
    } dialogs[] = {
        {"workorder_delegation", "delegationDialog", delegate},
        {"workorder_due_date_picker", "datePicker",
         [&] {
             delegate();
             ASSERT_TRUE(shown("delegationPickDueDate"));
             harness.find<QAction>("delegationPickDueDate")->trigger();
         }},
        {"workorder_completion", "workorderCompletionDialog", complete},
        {"workorder_completion_date", "datePicker",
         [&] {
             complete();
             ASSERT_TRUE(shown("completionDateField"));
             harness.find<QPushButton>("completionDateField")->click();
         }},
        {"workorder_completed", "completedWorkorderDialog", showCompleted},
        {"workorder_completed_edit", "completedWorkorderDialog", editCompleted},
        {"workorder_completed_deadline", "datePicker",
         [&] {
             editCompleted();
             harness.find<QToolButton>("completedPickDeadline")->click();
         }},
        {"workorder_delete", "workorderDeleteDialog",
         [&] {
             // Row 0 is enough, as any order will do for the picture; the administrator may delete
             // each of them. The deletion waits for its confirmation and Escape closes it
             // unanswered.
             chooseWorkorderMenuValue(screen, container, model().row(0), QStringLiteral("delete")).detach();
         }},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        // Brings the window back to the starting size, so each dialog opens under the same
        // conditions whatever sizes the pictures before it used.
        harness.window()->resize(1280, 800);
        dialog.open();
        ASSERT_TRUE(shown(dialog.shown));
        shots.saveAtWindowSizes(harness.window(), QString::fromUtf8(dialog.name));
        // Several entries wait for the same object name, three of them for "datePicker", so one
        // left open would satisfy the next wait at once and be photographed under the wrong name.
        // The date pickers lie over another dialog, which has to close as well.
        ASSERT_TRUE(harness.closeOverlaysWithEscape()) << "Escape leaves it open";
    }
}

} // namespace
} // namespace vemlok
