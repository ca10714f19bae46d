#include "core/providers/provider_container.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/widgets/scrim_dialog.h"

#include <QFrame>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vemlok {
namespace {

class Dialog final : public ScrimDialog {
public:
    using ScrimDialog::ScrimDialog;

protected:
    QRect cardGeometry(QSize area) const override { return QRect(QPoint(), area); }
};

// As in the application: the scope is not the window, so a dialog (a window of its own, a child of
// the main window) stands outside the tree below the scope.
class ProviderScopeTest : public ::testing::Test {
protected:
    ProviderScopeTest() {
        auto* scope = new ProviderScope(container, &window);
        content = new QWidget;
        scope->setChild(content);
    }

    ProviderContainer container;
    QWidget window;
    QWidget* content = nullptr;
};

TEST_F(ProviderScopeTest, DialogsFindTheScopeOfTheWidgetTheyWereOpenedFrom) {
    EXPECT_EQ(&ProviderScope::containerOf(content), &container);
    auto* viewer = new Dialog(content);
    auto* print = new Dialog(viewer->card()); // a dialog opened from a dialog
    EXPECT_EQ(viewer->parentWidget(), &window);
    EXPECT_EQ(&ProviderScope::containerOf(viewer->card()), &container);
    EXPECT_EQ(&ProviderScope::containerOf(print), &container);
    EXPECT_EQ(&ProviderScope::containerOf(&window), &container) << "the window holds the scope";
}

TEST_F(ProviderScopeTest, ADialogWhoseOpenerIsGoneFindsNoScope) {
    auto* opener = new QWidget(content);
    auto* dialog = new Dialog(opener);
    delete opener;
    EXPECT_THROW(ProviderScope::containerOf(dialog), std::logic_error);
}

} // namespace
} // namespace vemlok
