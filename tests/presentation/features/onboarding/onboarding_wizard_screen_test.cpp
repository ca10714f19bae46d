#include "../../screen_harness.h"
#include "presentation/features/onboarding/onboarding_wizard_rules.h"
#include "presentation/features/onboarding/onboarding_wizard_screen.h"
#include "presentation/features/onboarding/sample_table.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/widgets/text_field.h"
#include "qt_printers.h"
#include "screenshots.h"
#include "shared/services/onboarding/onboarding_service.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vemlok {
namespace {

class OnboardingWizard : public ::testing::Test {
protected:
    void open(Role role = Role::admin, QSize size = {1000, 700}) {
        harness.container()
            .read(rbacProvider.notifier())
            ->setState(std::make_shared<const RbacContext>(RbacContext{
                .role = role, .companyId = "acme", .companyIds = {"acme"}, .permittedPropertyIds = {}}));
        harness.show(new OnboardingWizardScreen(harness.container()), size);
    }

    QString writeSource(const char* name, const QByteArray& content) const {
        QFile file(sources.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    void addConnector(const QString& location, int typeIndex = 0,
                      QList<std::pair<QString, QString>> mapping = {}) {
        harness.find<TextField>("onboardingLocationField")->setText(location);
        harness.find<QComboBox>("onboardingTypeChoice")->setCurrentIndex(typeIndex);
        for (const auto& [source, target] : mapping) {
            harness.find<QPushButton>("onboardingAddField")->click();
            const auto sources = visible<QLineEdit>("onboardingMappingSource");
            sources.last()->setText(source);
            visible<QLineEdit>("onboardingMappingTarget").last()->setText(target);
        }
        const qsizetype before = connectors().size();
        harness.find<QPushButton>("onboardingAddConnector")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return connectors().size() == before + 1; }, 20000));
    }

    template <typename T>
    QList<T*> visible(const QString& name) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return harness.window()->findChildren<T*>(name);
    }

    QList<ConnectorConfig> connectors() { return harness.container().read(connectorsProvider); }

    bool waitForSnackBar(const QString& text, int milliseconds = 20000) {
        return QTest::qWaitFor([&] { return harness.snackBar() == text; }, milliseconds);
    }

    QTemporaryDir sources;
    test::ScreenHarness harness{
        {onboardingServiceProvider.overrideWithValue(std::shared_ptr<OnboardingService>(
            std::make_shared<InMemoryOnboardingService>(sources.filePath("data"))))}};
};

TEST_F(OnboardingWizard, AddingACsvConnectorReportsWhatWasDetected) {
    open();
    addConnector(writeSource("tab.csv", "namn\tort\nA\tB\n"));
    ASSERT_TRUE(waitForSnackBar("Connector tillagd. Upptäckt: TAB / UTF8"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectors().first().delimiter == "\t"; }));
    EXPECT_EQ(visible<QComboBox>("onboardingDelimiter").first()->currentText(), "TAB");

    addConnector("");
    EXPECT_TRUE(waitForSnackBar("Connector tillagd. Upptäckt: , / UTF8"));
}

TEST_F(OnboardingWizard, AUtf16SourceIsDetectedAndARefusedOneIsTold) {
    open();
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    addConnector(writeSource("utf16.csv", encoder.encode(QString::fromUtf8("namn;ort\r\nÅsa;Umeå\r\n"))));
    ASSERT_TRUE(waitForSnackBar("Connector tillagd. Upptäckt: ; / UTF16"));
    EXPECT_EQ(visible<QComboBox>("onboardingEncoding").first()->currentText(), "UTF16");

    QDir(sources.path()).mkdir("mapp.csv");
    addConnector(sources.filePath("mapp.csv"));
    EXPECT_TRUE(waitForSnackBar(sources.filePath("mapp.csv") + " är ingen vanlig fil."));
}

TEST_F(OnboardingWizard, OnlyCompleteMappingRowsAreStoredAndTheRowsAreEmptiedAfterAdding) {
    open();
    addConnector("sftp://user:hemligt@host/in", 2,
                 {{" column_vendor ", "vendor"}, {"amount", " "}, {"", "x"}});
    EXPECT_EQ(connectors().first().fieldMapping, FieldMapping({{"column_vendor", "vendor"}}));
    EXPECT_TRUE(visible<QWidget>("onboardingMappingRow").isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QLabel>("onboardingConnectorTitle").isEmpty(); }));
    EXPECT_EQ(visible<QLabel>("onboardingConnectorTitle").first()->text(), "SFTP - sftp://user:***@host/in");
}

TEST_F(OnboardingWizard, ADryRunShowsThreeSampleRowsThatAutofillTheMapping) {
    open();
    QByteArray content = "leverantor;belopp\n";
    for (int i = 0; i < 10; ++i)
        content += "Firma " + QByteArray::number(i) + ";" + QByteArray::number(i * 10) + "\n";
    addConnector(writeSource("lev.csv", content));
    harness.find<QPushButton>("onboardingAutofill")->click();
    EXPECT_TRUE(visible<QWidget>("onboardingMappingRow").isEmpty()); // no run yet

    ASSERT_TRUE(QTest::qWaitFor([&] { return connectors().first().delimiter == ";"; }));
    visible<QToolButton>("onboardingDryRun").first()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !visible<SampleTable>("onboardingSampleTable").isEmpty(); }, 20000));
    const QAbstractItemModel* table = visible<SampleTable>("onboardingSampleTable").first()->model();
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->headerData(0, Qt::Horizontal).toString(), "leverantor");
    EXPECT_EQ(table->index(2, 1).data().toString(), "20");
    EXPECT_EQ(harness.find<QLabel>("onboardingRunSummary")->text(),
              "Senaste körning: importerade 0, dubbletter 0");
    if (const test::Screenshots shots; shots.enabled()) {
        QTest::qWait(200); // the new theme and layout settle
        shots.save(harness.window(), "onboarding_wizard");
    }

    harness.find<QPushButton>("onboardingAutofill")->click();
    const auto sources = visible<QLineEdit>("onboardingMappingSource");
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0]->text(), "leverantor");
    EXPECT_EQ(sources[1]->text(), "belopp");
}

// A header of thousands of columns fills the mapping with its first headings only, and says so.
TEST_F(OnboardingWizard, AutofillOfAVeryWideHeaderFillsTheFirstHeadingsAndSaysSo) {
    open();
    QByteArrayList headings;
    for (int i = 0; i < 5000; ++i)
        headings += "kolumn" + QByteArray::number(i);
    addConnector(
        writeSource("bred.csv", headings.join(';') + "\n" + QByteArray("1;").repeated(4999) + "1\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectors().first().delimiter == ";"; }));
    visible<QToolButton>("onboardingDryRun").first()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !visible<SampleTable>("onboardingSampleTable").isEmpty(); }, 20000));

    harness.find<QPushButton>("onboardingAutofill")->click();
    const auto sources = visible<QLineEdit>("onboardingMappingSource");
    ASSERT_EQ(sources.size(), maxAutofilledHeadings);
    EXPECT_EQ(sources.last()->text(), "kolumn99");
    EXPECT_TRUE(waitForSnackBar(*autofillNote(5000)));
}

TEST_F(OnboardingWizard, ALowWindowScrollsThePageInsteadOfSqueezingItsFields) {
    open(Role::admin, {1000, 420});
    addConnector(
        writeSource("lev.csv", "leverantor;orgnr;belopp;kategori\nA;1;2;OVK\nB;3;4;El\nC;5;6;Hiss\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectors().first().delimiter == ";"; }));
    visible<QToolButton>("onboardingDryRun").first()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !visible<SampleTable>("onboardingSampleTable").isEmpty(); }, 20000));
    harness.find<QPushButton>("onboardingAutofill")->click();

    const auto sources = visible<QLineEdit>("onboardingMappingSource");
    ASSERT_EQ(sources.size(), 4);
    const SampleTable* table = visible<SampleTable>("onboardingSampleTable").first();
    const auto naturalHeights = [&] {
        return table->height() >= table->sizeHint().height() &&
               std::ranges::all_of(sources, [](const QLineEdit* field) {
                   return field->height() >= field->sizeHint().height();
               });
    };
    // The layout settles through posted events, which a busy machine delivers late.
    EXPECT_TRUE(QTest::qWaitFor(naturalHeights, 5000))
        << "field " << sources.first()->height() << " of " << sources.first()->sizeHint().height()
        << ", table " << table->height() << " of " << table->sizeHint().height();
}

// Nothing was imported, so nothing says the index was updated after an import.
TEST_F(OnboardingWizard, ALiveRunReportsThatNothingWasImported) {
    open();
    addConnector(writeSource("a.csv", "v,n\nA,1\nA,1\n"));
    visible<QToolButton>("onboardingLiveRun").first()->click();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return harness.container().read(lastRunProvider).has_value(); }, 10000));
    EXPECT_FALSE(waitForSnackBar("Index uppdaterat efter import", 1000));
    EXPECT_EQ(harness.find<QLabel>("onboardingRunSummary")->text(),
              "Senaste körning: importerade 0, dubbletter 1");
    const auto warnings = visible<QLabel>("onboardingWarning");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0]->text(),
              "• Ingenting importerades: kopplingen sparar inställningar och provkör källan.");
    EXPECT_TRUE(visible<SampleTable>("onboardingSampleTable").isEmpty());
}

TEST_F(OnboardingWizard, RemovingAConnectorTakesItAwayAtOnce) {
    open();
    addConnector("", 1);
    visible<QToolButton>("onboardingRemoveConnector").first()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connectors().isEmpty(); }));
    EXPECT_TRUE(visible<QWidget>("onboardingConnectorCard").isEmpty());
}

TEST_F(OnboardingWizard, WithoutTheRunRightOnlySettingsDetectionAndRemovalStayOpen) {
    open();
    addConnector("", 1);
    harness.container()
        .read(rbacProvider.notifier())
        ->setState(std::make_shared<const RbacContext>(RbacContext{.role = Role::fastighetsskotare,
                                                                   .companyId = "acme",
                                                                   .companyIds = {"acme"},
                                                                   .permittedPropertyIds = {}}));
    EXPECT_FALSE(harness.find<QPushButton>("onboardingAddConnector")->isEnabled());
    EXPECT_FALSE(visible<QToolButton>("onboardingDryRun").first()->isEnabled());
    EXPECT_FALSE(visible<QToolButton>("onboardingLiveRun").first()->isEnabled());
    EXPECT_TRUE(visible<QToolButton>("onboardingRemoveConnector").first()->isEnabled());
    EXPECT_TRUE(visible<QComboBox>("onboardingDelimiter").first()->isEnabled());
    EXPECT_TRUE(visible<QPushButton>("onboardingDetect").first()->isEnabled());
}

TEST(OnboardingWizardRules, MappingAndTexts) {
    EXPECT_EQ(collectMapping({{" a ", " x "}, {"b", ""}, {"", "y"}, {"a", "z"}, {"c", "w"}}),
              FieldMapping({{"a", "z"}, {"c", "w"}}));
    EXPECT_EQ(mappingText({}), "Mapping: —");
    EXPECT_EQ(mappingText({{"a", "x"}, {"b", "y"}}), "Mapping: a➜x, b➜y");
    EXPECT_EQ(detectedMessage({"\t", "latin1"}), "Upptäckt: delimiter TAB, encoding LATIN1");
    EXPECT_EQ(addedMessage({";", "utf8"}), "Connector tillagd. Upptäckt: ; / UTF8");
    EXPECT_EQ(autofillNote(maxAutofilledHeadings), std::nullopt);
    EXPECT_EQ(
        autofillNote(99'999),
        QString::fromUtf8("Filen har 99\u00a0999 rubriker. De första 100 fylldes i; lägg till fler fält för "
                          "hand."));
    EXPECT_EQ(lastRunSummary({.imported = 0, .duplicates = std::nullopt}),
              "Senaste körning: importerade 0, dubbletter ej räknade");
}

} // namespace
} // namespace vemlok
