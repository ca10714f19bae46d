/*
 * Checks which dropped files reach the callback, in which order, and when the zone accepts drops
 * at all. The fixture builds a window with a zone around a label and sends it synthetic drag and
 * drop events, while the callback collects what arrives. File names and extensions are derived
 * from the path text, so the paths need not exist.
 */
#include "presentation/widgets/file_drop_zone.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace vemlok {
namespace {

class FileDropZoneTest : public ::testing::Test {
protected:
    // Replacing the window destroys the earlier one along with its children, so pointers from a
    // previous call become invalid. The callback appends one list per call, which makes the size
    // of calls the number of callbacks.
    FileDropZone* makeZone(QStringList allowed, int windowWidth = 800) {
        window = std::make_unique<QWidget>();
        window->resize(windowWidth, 400);
        child = new QLabel("Bifoga", window.get());
        zone = new FileDropZone(
            child, [this](const QList<DroppedFile>& files) { calls.append(files); }, std::move(allowed),
            window.get());
        zone->setGeometry(0, 0, windowWidth, 200);
        window->show();
        return zone;
    }
    // Sends the enter and drop events straight to the zone, without a real drag. The MIME data
    // lives on the stack until both have been handled.
    void drop(const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        // Has to be read between the two events, because the drop ends the dragging state.
        draggingAfterEnter = zone->isDragging();
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
    }
    // Joins name and extension with a bar, so an empty extension remains visible as "README|".
    QStringList names(int call) const {
        QStringList result;
        for (const DroppedFile& file : calls.at(call))
            result.append(file.name() + "|" + file.extension());
        return result;
    }

    // Owns the widgets that the two raw pointers below refer to.
    std::unique_ptr<QWidget> window;
    QLabel* child = nullptr;
    FileDropZone* zone = nullptr;
    QList<QList<DroppedFile>> calls;
    bool draggingAfterEnter = false;
};

TEST_F(FileDropZoneTest, OnlyAllowedExtensionsArriveInDropOrder) {
    makeZone({"pdf", "csv", "json"});
    drop({"/home/a/RAPPORT.PDF", "/home/a/notes.txt", "/home/a/data.json"});
    EXPECT_TRUE(draggingAfterEnter);
    EXPECT_FALSE(zone->isDragging());
    ASSERT_EQ(calls.size(), 1);
    // The extension is compared and reported in lower case, while the name keeps its spelling.
    EXPECT_EQ(names(0), QStringList({"RAPPORT.PDF|pdf", "data.json|json"}));
    EXPECT_EQ(calls.at(0).at(0).path(), "/home/a/RAPPORT.PDF");

    drop({"/home/a/notes.txt", "/home/a/README"});
    EXPECT_EQ(calls.size(), 1) << "nothing accepted, no callback";
}

TEST_F(FileDropZoneTest, WithoutExtensionsEveryFileIsTaken) {
    // An empty list means no filter, so files without an extension pass as well.
    makeZone({});
    drop({"/home/a/README", "/home/a/budget.xlsx", "/home/a/trailing."});
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(names(0), QStringList({"README|", "budget.xlsx|xlsx", "trailing.|"}));
}

TEST(DroppedFile, NamesAreCutAfterTheLastSlashOrBackslash) {
    // The empty path is dropped, leaving two files of three. The extension is what follows the
    // last dot, so "y.tar.gz" gives "gz".
    const QList<DroppedFile> files =
        DroppedFile::accepted({"", "C:\\Users\\a\\Plan.PNG", "/srv/x/y.tar.gz"}, {});
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files.at(0).name(), "Plan.PNG");
    EXPECT_EQ(files.at(0).extension(), "png");
    EXPECT_EQ(files.at(1).name(), "y.tar.gz");
    EXPECT_EQ(files.at(1).extension(), "gz");
}

TEST_F(FileDropZoneTest, BelowSixHundredPixelsOnlyTheChildShowsAndDropsAreIgnored) {
    // One pixel below the limit. The hint exists but stays hidden, and the same events that work
    // in a wide window have no effect.
    makeZone({}, 599);
    EXPECT_FALSE(zone->isActive());
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(zone->findChild<QWidget*>("fileDropHint")->isVisible());
    drop({"/home/a/x.pdf"});
    EXPECT_FALSE(draggingAfterEnter);
    EXPECT_TRUE(calls.isEmpty());

    // Only the window is resized here; the test leaves the zone's own geometry alone, so the
    // window's width is what switches it on.
    window->resize(600, 400);
    EXPECT_TRUE(zone->isActive());
    EXPECT_TRUE(zone->findChild<QWidget*>("fileDropHint")->isVisible());
    EXPECT_EQ(zone->findChild<QWidget*>("fileDropHint")->findChildren<QLabel*>().last()->text(),
              "eller dra och släpp filer här");
    drop({"/home/a/x.pdf"});
    // A count of one also shows that the drop ignored earlier was not kept and delivered late.
    EXPECT_EQ(calls.size(), 1);
}

} // namespace
} // namespace vemlok
