#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/snack_bar.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

// Work that a widget starts and awaits, the widget gone at one moment or another: a failure is told
// once, by the widget when its coroutine resumes with it still there, else by its window.
namespace vemlok {
namespace {

QString describe(const std::exception_ptr& failure) {
    return QStringLiteral("Kunde inte spara: ") + failureText(failure);
}

// A page whose save is a coroutine bound to it.
class Page final : public QWidget {
public:
    using QWidget::QWidget;

    BoundTask<void> save(Task<void> work) {
        try {
            auto saving = outlivingWork<void>(this, std::move(work), describe);
            co_await std::move(saving);
            told = QStringLiteral("Sparat");
        } catch (const std::exception& error) {
            told = QStringLiteral("Kunde inte spara: ") + failureText(error);
        }
    }

    QString told;
};

// The same save in a free coroutine that checks a QPointer to the page after the await.
Task<bool> saveFreely(QPointer<Page> page, Task<void> work) {
    try {
        auto saving = outlivingWork<void>(page, std::move(work), describe);
        co_await std::move(saving);
    } catch (const std::exception& error) {
        if (page)
            page->told = QStringLiteral("Kunde inte spara: ") + failureText(error);
        co_return false;
    }
    co_return true;
}

enum class PageGoes {
    never,
    beforeTheWorkEnds,
    // The work has ended and the coroutine that awaits it is about to resume.
    beforeTheAwaiterResumes,
};

struct Case {
    const char* name;
    bool bound;
    bool fails;
    PageGoes goes;
    const char* toldByPage;
    const char* toldByWindow;
};

const Case cases[] = {
    {"bound, refused, page stays", true, true, PageGoes::never, "Kunde inte spara: nej", ""},
    {"bound, refused, page gone first", true, true, PageGoes::beforeTheWorkEnds, nullptr,
     "Kunde inte spara: nej"},
    {"bound, refused, page gone before resuming", true, true, PageGoes::beforeTheAwaiterResumes, nullptr,
     "Kunde inte spara: nej"},
    {"bound, done, page gone before resuming", true, false, PageGoes::beforeTheAwaiterResumes, nullptr, ""},
    {"free, refused, page stays", false, true, PageGoes::never, "Kunde inte spara: nej", ""},
    {"free, refused, page gone first", false, true, PageGoes::beforeTheWorkEnds, nullptr,
     "Kunde inte spara: nej"},
    {"free, refused, page gone before resuming", false, true, PageGoes::beforeTheAwaiterResumes, nullptr,
     "Kunde inte spara: nej"},
    {"free, done, page gone first", false, false, PageGoes::beforeTheWorkEnds, nullptr, ""},
};

TEST(OutlivingWork, AFailureIsToldOnceByThePageWhenItResumesThereElseByTheWindow) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* host = new SnackBarHost(&window);
        window.resize(800, 600);
        window.show();
        QPointer<Page> page = new Page(&window);
        TaskSource<void> work;
        std::optional<Task<bool>> freeSave;
        if (c.bound)
            page->save(work.task()).detach();
        else
            freeSave.emplace(saveFreely(page, work.task()));
        if (c.goes == PageGoes::beforeTheWorkEnds)
            delete page;
        if (c.fails)
            work.setError(std::runtime_error("nej"));
        else
            work.setValue();
        // Queued behind the resumption of the work's end, ahead of the resumption of the page's await.
        if (c.goes == PageGoes::beforeTheAwaiterResumes)
            QMetaObject::invokeMethod(
                detail::threadResumer(), [page] { delete page; }, Qt::QueuedConnection);
        detail::runPendingResumes();
        if (c.toldByPage)
            EXPECT_EQ(page ? page->told : QString(), QString::fromUtf8(c.toldByPage));
        else
            EXPECT_TRUE(page.isNull());
        EXPECT_EQ(host->currentMessage(), QString::fromUtf8(c.toldByWindow));
        if (!c.bound) {
            ASSERT_TRUE(freeSave->isReady());
            EXPECT_FALSE(freeSave->hasFailed());
        }
    }
}

} // namespace
} // namespace vemlok
