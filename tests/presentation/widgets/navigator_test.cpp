/*
 * Puts modal barriers straight into navigators of known size and checks what they block, what
 * closes them, where their content is laid out and how navigators are found from a widget. Each
 * barrier disables what lies directly below it in its navigator and enables it again on closing.
 * The finished signal is the sign of an overlay's end, whether it was closed by the user, in code,
 * or by its navigator losing its page or being deleted.
 */
#include "presentation/widgets/navigator.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vemlok {
namespace {

// Asks for a fixed size through its size hint, so a test can compare the size wanted with the one
// the barrier grants.
class SizedContent final : public QWidget {
public:
    explicit SizedContent(QSize size)
        : m_size(size) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

struct NavigatorFixture : ::testing::Test {
    Navigator root{Navigator::Kind::root};
    QWidget* page = new QWidget;

    NavigatorFixture() {
        root.resize(800, 600);
        root.setPage(page);
        root.show();
    }

    // Without a navigator the barrier goes into the root one. The content of 300 by 200 in a
    // window of 800 by 600 leaves the corners free for clicks on the scrim.
    ModalBarrier* open(bool dismissible, OverlayPlacement placement = OverlayPlacement::centred,
                       Navigator* navigator = nullptr) {
        auto* content = new SizedContent(QSize(300, 200));
        return new ModalBarrier(navigator ? navigator : &root, content, placement, dismissible);
    }
};

TEST_F(NavigatorFixture, OverlaysBlockWhatIsBelowThemUntilTheyClose) {
    ModalBarrier* first = open(true);
    EXPECT_FALSE(page->isEnabled());
    ModalBarrier* second = open(true);
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(second->isEnabled());
    EXPECT_EQ(root.overlayCount(), 2);

    second->close();
    EXPECT_TRUE(first->isEnabled());
    // The page stays blocked as long as one overlay is left; closing the upper one only frees the
    // barrier beneath it.
    EXPECT_FALSE(page->isEnabled());
    first->close();
    EXPECT_TRUE(page->isEnabled());
    EXPECT_EQ(root.overlayCount(), 0);
}

TEST_F(NavigatorFixture, DismissibleOverlayClosesOnScrimTapAndEscapeButNotOnContentTap) {
    ModalBarrier* barrier = open(true);
    QSignalSpy finished(barrier, &ModalBarrier::finished);
    // The event is sent to the barrier itself, so the barrier has to tell by the point that the
    // click fell within the content.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->content()->geometry().center());
    EXPECT_EQ(finished.count(), 0);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(finished.count(), 1);

    ModalBarrier* other = open(true);
    QSignalSpy otherFinished(other, &ModalBarrier::finished);
    // Sent to the content, as when the focus is inside the overlay; Escape must close it from
    // there too.
    QTest::keyClick(other->content(), Qt::Key_Escape);
    EXPECT_EQ(otherFinished.count(), 1);
}

TEST_F(NavigatorFixture, BarrierThatIsNotDismissibleStaysOpen) {
    ModalBarrier* barrier = open(false);
    QSignalSpy finished(barrier, &ModalBarrier::finished);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(barrier->content(), Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 0);
    barrier->close();
    // Closing a second time is allowed and must not signal again.
    barrier->close();
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(NavigatorFixture, DialogIsCentredAndSheetSitsAtTheBottomWithinLimits) {
    ModalBarrier* dialog = open(true);
    const QRect dialogBox = dialog->content()->geometry();
    EXPECT_EQ(dialogBox.center(), QRect(0, 0, 800, 600).center());

    auto* tall = new SizedContent(QSize(900, 900));
    auto* sheet = new ModalBarrier(&root, tall, OverlayPlacement::bottom, true);
    const QRect sheetBox = sheet->content()->geometry();
    // The content asks for 900 by 900. The width is held to 640 and the height to 600 * 9 / 16,
    // which is 337 in whole numbers.
    EXPECT_EQ(sheetBox.width(), 640);
    // QRect::bottom() is top + height - 1, so a sheet that touches the lower edge of a window 600
    // high gives 599.
    EXPECT_EQ(sheetBox.bottom(), 599);
    EXPECT_LE(sheetBox.height(), 600 * 9 / 16);

    auto* sizing = new SizedContent(QSize(640, 510));
    auto* controlled = new ModalBarrier(&root, sizing, OverlayPlacement::scrollControlledBottom, true);
    // 510 is above the 337 of an ordinary sheet, so that limit does not apply to this placement;
    // only the navigator's full height caps it, as the next case shows with 900 cut to 600.
    EXPECT_EQ(controlled->content()->geometry().height(), 510);
    auto* taller = new SizedContent(QSize(640, 900));
    auto* capped = new ModalBarrier(&root, taller, OverlayPlacement::scrollControlledBottom, true);
    EXPECT_EQ(capped->content()->geometry().height(), 600);
    // A fraction of the height, however little or much the content asks for.
    for (const QSize asked : {QSize(640, 100), QSize(640, 900)}) {
        auto* fraction = new ModalBarrier(&root, new SizedContent(asked),
                                          OverlayPlacement::scrollControlledBottom, true, 0.9);
        // 0.9 of 600 is 540, both for content that asks for 100 and for content that asks for 900.
        EXPECT_EQ(fraction->content()->geometry().height(), 540);
        EXPECT_EQ(fraction->content()->geometry().bottom(), 599);
    }
}

TEST_F(NavigatorFixture, ReplacingThePageOrDestroyingTheNavigatorFinishesOverlays) {
    ModalBarrier* barrier = open(true);
    QSignalSpy finished(barrier, &ModalBarrier::finished);
    root.setPage(new QWidget);
    EXPECT_EQ(finished.count(), 1);
    // The old page was disabled under the barrier; the new one must not inherit that.
    EXPECT_TRUE(root.page()->isEnabled());

    auto* nested = new Navigator(Navigator::Kind::nested, root.page());
    nested->resize(400, 300);
    ModalBarrier* inner = open(true, OverlayPlacement::bottom, nested);
    QSignalSpy innerFinished(inner, &ModalBarrier::finished);
    // The signal has to be sent before the barrier is destroyed along with its navigator, or those
    // waiting for the overlay would never hear of its end.
    delete nested;
    EXPECT_EQ(innerFinished.count(), 1);
}

TEST_F(NavigatorFixture, LookupFindsNearestAndRootNavigators) {
    auto* nested = new Navigator(Navigator::Kind::nested);
    auto* child = new QWidget;
    nested->setPage(child);
    root.setPage(nested);
    EXPECT_EQ(Navigator::nearest(child), nested);
    EXPECT_EQ(Navigator::root(child), &root);
    // A widget outside any navigator gives null from both lookups, not an error.
    QWidget orphan;
    EXPECT_EQ(Navigator::nearest(&orphan), nullptr);
    EXPECT_EQ(Navigator::root(&orphan), nullptr);
}

} // namespace
} // namespace vemlok
