/*
 * Installs the Swedish translations and checks what Qt then shows, first in real dialogs and then
 * through direct lookups. The fixture installs them before each test and takes them away
 * afterwards, because the default locale and installed translators act on the whole process.
 */
#include "desktop/swedish_translations.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace vemlok {
namespace {

class SwedishTranslationsTest : public ::testing::Test {
protected:
    SwedishTranslationsTest() { installSwedishTranslations(owner.get()); }
    ~SwedishTranslationsTest() override {
        owner.reset();
        QLocale::setDefault(previousLocale);
    }

    // Copies the default locale before the constructor body installs anything, so that the
    // destructor can put it back.
    QLocale previousLocale;
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
};

TEST_F(SwedishTranslationsTest, TheToolkitsDialogsSpeakSwedish) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ta bort"), QStringLiteral("Säker?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The & marks the shortcut letter and is part of the translated text.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Ja");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Nej");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Avbryt");

    QFileDialog dialog;
    // A native dialog would have no Qt label to look at.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), "Leta i:");
}

TEST_F(SwedishTranslationsTest, TextsOfQtSixMissingFromTheCatalogueAreSwedish) {
    const struct {
        const char* context;
        const char* source;
        const char* swedish;
    } cases[] = {
        {"QPlatformTheme", "Cancel", "Avbryt"},
        {"QPlatformTheme", "&Yes", "&Ja"},
        {"QPlatformTheme", "&No", "&Nej"},
        {"QPlatformTheme", "&Save", "&Spara"},
        {"QPlatformTheme", "&Open", "&Öppna"},
        {"QFileDialog", "Look in:", "Leta i:"},
        {"QFileDialog", "File &name:", "Fil&namn:"},
        {"QFileDialog", "Recent Places", "Senaste platser"},
        {"QFileSystemModel", "Computer", "Dator"},
        {"QImageReader", "Unable to read image data", "Bilddata kunde inte läsas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // translate() returns the source text when it finds nothing, so a missing entry shows up
        // as the English text.
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), QString::fromUtf8(c.swedish));
    }
    EXPECT_EQ(QLocale().language(), QLocale::Swedish);
}

} // namespace
} // namespace vemlok
