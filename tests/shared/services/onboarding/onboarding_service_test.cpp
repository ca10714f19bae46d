#include "await.h"
#include "core/async/task.h"
#include "qt_printers.h"
#include "shared/services/onboarding/csv_source.h"
#include "shared/services/onboarding/onboarding_service.h"
#include "test_clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace vemlok {
namespace {

using namespace std::chrono_literals;
using test::awaitResult;

class OnboardingConnectors : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryOnboardingService> freshService() const {
        return std::make_shared<InMemoryOnboardingService>(folder.filePath("support/data"));
    }

    QString writeSource(const char* name, const QByteArray& content) const {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    static void writeFile(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray storedFile() const {
        QFile file(service->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ConnectorConfig add(ConnectorSourceType type, const QString& location, FieldMapping mapping = {}) {
        clock.advance(1ms); // ids are milliseconds
        return awaitResult(service->addConnector(type, location, std::move(mapping)));
    }

    test::TestClock clock;
    QTemporaryDir folder;
    std::shared_ptr<InMemoryOnboardingService> service = freshService();
};

TEST_F(OnboardingConnectors, AddedConnectorsAreStoredOwnerOnlyAndReadByTheNextRun) {
    const ConnectorConfig csv = add(ConnectorSourceType::csv, "/data/a.csv", {{"column_vendor", "vendor"}});
    const ConnectorConfig sftp = add(ConnectorSourceType::sftp, "sftp://u:p@host/x");
    EXPECT_EQ(csv.id, QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          clock.now().time_since_epoch() - 1ms)
                                          .count()));
    EXPECT_EQ(csv.delimiter, ",");
    EXPECT_EQ(csv.encoding, "utf8");
    EXPECT_TRUE(csv.dryRun);
    const QFile::Permissions permissions = QFile::permissions(service->filePath());
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    EXPECT_TRUE(storedFile().startsWith(R"([{"id":")"));

    const auto next = freshService();
    EXPECT_EQ(awaitResult(next->listConnectors()), QList<ConnectorConfig>({csv, sftp}));
}

TEST_F(OnboardingConnectors, AMissingFileIsCreatedEmpty) {
    EXPECT_TRUE(awaitResult(service->listConnectors()).isEmpty());
    EXPECT_EQ(storedFile(), "[]");
}

TEST_F(OnboardingConnectors, AnUnreadableElementIsSkippedAloneAndKeptInTheFile) {
    QDir().mkpath(folder.filePath("support/data"));
    QFile file(service->filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"([{"id":"1","type":"csv","location":"a","fieldMapping":{}},)"
        R"({"id":"2","type":"word","location":"b","fieldMapping":{}},)"
        R"({"id":"3","type":"imap","location":"c","fieldMapping":{"x":"y"},"dryRun":null,"delimiter":";"}])");
    file.close();

    const QList<ConnectorConfig> listed = awaitResult(service->listConnectors());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].id, "3");
    EXPECT_TRUE(listed[1].dryRun);
    EXPECT_EQ(listed[1].delimiter, ";");
    EXPECT_EQ(listed[1].fieldMapping, FieldMapping({{"x", "y"}}));

    awaitResult(service->removeConnector("1"));
    EXPECT_TRUE(storedFile().contains(R"({"id":"2","type":"word","location":"b","fieldMapping":{}})"));
    EXPECT_FALSE(storedFile().contains(R"("id":"1")"));
}

TEST_F(OnboardingConnectors, UnknownIdsAreRefusedExceptByRemove) {
    EXPECT_THROW(awaitResult(service->updateConnectorSettings("x", QString(";"), std::nullopt)),
                 std::invalid_argument);
    EXPECT_THROW(awaitResult(service->detectCsvSettings("x")), std::invalid_argument);
    EXPECT_THROW(awaitResult(service->runConnector("x", ",", true, "utf8")), std::invalid_argument);
    EXPECT_NO_THROW(awaitResult(service->removeConnector("x")));
}

TEST_F(OnboardingConnectors, DetectionReadsOnlyACsvConnectorsFile) {
    const QString latin = writeSource("leverantorer.csv", "namn;ort\n\xc5sa;G\xf6teborg\n");
    const ConnectorConfig csv = add(ConnectorSourceType::csv, latin);
    EXPECT_EQ(awaitResult(service->detectCsvSettings(csv.id)), CsvSettings({";", "latin1"}));
    EXPECT_EQ(awaitResult(service->listConnectors()).first().encoding, "latin1");

    for (const ConnectorConfig& other :
         {add(ConnectorSourceType::excel, latin), add(ConnectorSourceType::csv, ""),
          add(ConnectorSourceType::csv, folder.filePath("missing.csv"))}) {
        awaitResult(service->updateConnectorSettings(other.id, QString("\t"), std::nullopt));
        EXPECT_EQ(awaitResult(service->detectCsvSettings(other.id)), CsvSettings({"\t", "utf8"}));
    }
}

TEST_F(OnboardingConnectors, ADryRunPreviewsTheFirstThreeRowsAndCountsDuplicates) {
    QByteArray content = "vendor,amount\n";
    for (int i = 0; i < 10; ++i)
        content += "Acme," + QByteArray::number(i % 8) + "\n";
    const ConnectorConfig csv =
        add(ConnectorSourceType::csv, writeSource("a.csv", content), {{"vendor", "v"}, {"amount", "a"}});

    const ImportRunResult result = awaitResult(service->runConnector(csv.id, ",", true, "utf8"));
    EXPECT_EQ(result.imported, 0);
    EXPECT_EQ(result.duplicates, 2);
    EXPECT_EQ(result.warnings, QStringList({"Dry run only"}));
    ASSERT_EQ(result.previewRows.size(), 3);
    EXPECT_EQ(result.previewRows[2], CsvRecord({{"vendor", "Acme"}, {"amount", "2"}}));
}

// Rows that the source does not hold are never shown: a source that is not read, or holds a header
// only, previews nothing.
TEST_F(OnboardingConnectors, ADryRunPreviewsOnlyRowsTheSourceHolds) {
    const FieldMapping mapping{{"column_vendor", "vendor"}, {"amount", "cost"}};
    for (const ConnectorConfig& connector :
         {add(ConnectorSourceType::sftp, "sftp://host/in", mapping),
          add(ConnectorSourceType::csv, writeSource("h.csv", "a,b\n"), mapping),
          add(ConnectorSourceType::csv, folder.filePath("missing.csv"), mapping),
          add(ConnectorSourceType::folder, "")}) {
        const ImportRunResult result = awaitResult(service->runConnector(connector.id, ",", true, "utf8"));
        EXPECT_TRUE(result.previewRows.isEmpty()) << connector.location.toStdString();
        EXPECT_EQ(result.warnings, QStringList({"Dry run only"}));
    }

    // Lines ended by a carriage return alone.
    const ConnectorConfig crOnly =
        add(ConnectorSourceType::csv, writeSource("cr.csv", "vendor;amount\rAcme;1\rBeta;2\r"), mapping);
    EXPECT_EQ(
        awaitResult(service->runConnector(crOnly.id, ";", true, "utf8")).previewRows,
        QList<CsvRecord>({{{"vendor", "Acme"}, {"amount", "1"}}, {{"vendor", "Beta"}, {"amount", "2"}}}));
}

// A source that is no regular file, or is larger than a source may be, is refused with a message;
// the connector keeps its settings.
TEST_F(OnboardingConnectors, SourcesThatAreNoRegularFileOrTooLargeAreRefused) {
    QDir(folder.path()).mkdir("mapp.csv");
    QFile large(folder.filePath("stor.csv"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(maxCsvSourceBytes + 1)); // sparse: it takes no disk
    large.close();
    const struct {
        QString location;
        QString message;
    } cases[] = {
        {folder.filePath("mapp.csv"), folder.filePath("mapp.csv") + " är ingen vanlig fil."},
        {large.fileName(), large.fileName() + " är större än 1 GB och läses inte."},
    };
    for (const auto& c : cases) {
        const ConnectorConfig csv = add(ConnectorSourceType::csv, c.location);
        for (const bool dryRun : {true, false}) {
            try {
                awaitResult(service->runConnector(csv.id, ";", dryRun, "utf8"));
                ADD_FAILURE() << "a run of " << c.location.toStdString() << " was not refused";
            } catch (const RefusedSource& refused) {
                EXPECT_EQ(refused.message(), c.message);
            }
        }
        try {
            awaitResult(service->detectCsvSettings(csv.id));
            ADD_FAILURE() << "detection of " << c.location.toStdString() << " was not refused";
        } catch (const RefusedSource& refused) {
            EXPECT_EQ(refused.message(), c.message);
        }
    }
}

// A file that holds no rows, or is no text at all, is refused in words instead of previewing
// nothing or rows of garbage; text in any of the encodings read is taken.
TEST_F(OnboardingConnectors, AnEmptyOrBinarySourceIsRefused) {
    const QString empty = writeSource("tom.csv", "");
    const QString blank = writeSource("blank.csv", "\r\n\n\r\n");
    const QString png =
        writeSource("bild.csv", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000"
                                                    "00010806000000"));
    QByteArray controls;
    for (int i = 0; i < 400; ++i)
        controls += char(1 + i % 31);
    const QString binary = writeSource("data.csv", controls);
    const QString utf16 = writeSource(
        "unicode.csv",
        QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(u"namn;ort\nÅsa;Umeå\n"), 36));
    const QString latin1 = writeSource("latin.csv", "namn;ort\n\xC5sa;Ume\xE5\n");
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    std::mt19937 bytes(7);
    for (char& byte : noise)
        byte = char(bytes());
    const QString random = writeSource("slump.csv", noise);
    const QString withReplacement =
        writeSource("ersatt.csv", "namn;ort\n\xC3\x85sa;Ume\xC3\xA5 \xEF\xBF\xBD\n");
    const struct {
        QString location;
        std::optional<QString> refusal;
        bool detectionRefused;
    } cases[] = {
        {empty, empty + " är tom: det finns inga rader att läsa.", false},
        {blank, blank + " är tom: det finns inga rader att läsa.", false},
        {png, png + " är ingen textfil och kan inte läsas som CSV.", true},
        {binary, binary + " är ingen textfil och kan inte läsas som CSV.", true},
        {random, random + " är ingen textfil och kan inte läsas som CSV.", true},
        {utf16, std::nullopt, false},
        {latin1, std::nullopt, false},
        {withReplacement, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const ConnectorConfig csv = add(ConnectorSourceType::csv, c.location);
        try {
            awaitResult(service->detectCsvSettings(csv.id));
            EXPECT_FALSE(c.detectionRefused) << c.location.toStdString() << " was detected";
        } catch (const RefusedSource& refused) {
            EXPECT_TRUE(c.detectionRefused) << c.location.toStdString();
            EXPECT_EQ(refused.message(), c.refusal.value_or("not refused"));
        }
        for (const bool dryRun : {true, false}) {
            try {
                const ImportRunResult result =
                    awaitResult(service->runConnector(csv.id, ";", dryRun, "utf8"));
                EXPECT_FALSE(c.refusal) << c.location.toStdString() << " was read";
                if (dryRun && c.location != withReplacement) {
                    EXPECT_EQ(result.previewRows, QList<CsvRecord>({{{"namn", "Åsa"}, {"ort", "Umeå"}}}));
                }
                if (dryRun && c.location == withReplacement) {
                    EXPECT_EQ(result.previewRows,
                              QList<CsvRecord>({{{"namn", "Åsa"}, {"ort", "Umeå \uFFFD"}}}));
                }
            } catch (const RefusedSource& refused) {
                EXPECT_EQ(refused.message(), c.refusal.value_or("not refused")) << dryRun;
            }
        }
    }
}

TEST_F(OnboardingConnectors, ALiveRunImportsNothingSaysSoAndStoresTheSettingsGiven) {
    const ConnectorConfig csv =
        add(ConnectorSourceType::csv, writeSource("a.csv", "v;n\nA;1\nA;1\nB;1\n"), {{"v", "vendor"}});

    const ImportRunResult result = awaitResult(service->runConnector(csv.id, ";", false, "latin1"));
    EXPECT_EQ(result,
              ImportRunResult({.imported = 0,
                               .duplicates = 1,
                               .warnings = {"Ingenting importerades: kopplingen sparar inställningar och "
                                            "provkör källan."},
                               .previewRows = {}}));
    const ConnectorConfig stored = awaitResult(freshService()->listConnectors()).first();
    EXPECT_EQ(stored.delimiter, ";");
    EXPECT_EQ(stored.encoding, "latin1");
}

TEST_F(OnboardingConnectors, SettingsAreWrittenWhenTheyChangeOnly) {
    const ConnectorConfig csv = add(ConnectorSourceType::csv, writeSource("a.csv", "a;b\n1;2\n"));
    // Put aside by hand: a run or detection that changes nothing leaves it so.
    writeFile(service->filePath(), "[]");
    awaitResult(service->runConnector(csv.id, ",", true, "utf8"));
    awaitResult(service->updateConnectorSettings(csv.id, QString(","), std::nullopt));
    EXPECT_EQ(storedFile(), "[]");

    awaitResult(service->detectCsvSettings(csv.id));
    EXPECT_EQ(awaitResult(freshService()->listConnectors()).first().delimiter, ";");
    awaitResult(service->runConnector(csv.id, ",", true, "latin1"));
    const ConnectorConfig stored = awaitResult(freshService()->listConnectors()).first();
    EXPECT_EQ(stored.delimiter, ",");
    EXPECT_EQ(stored.encoding, "latin1");
}

TEST(ConnectorLocation, APasswordInAnAddressIsHidden) {
    EXPECT_EQ(displayedLocation("sftp://user:hemligt@host/in"), "sftp://user:***@host/in");
    EXPECT_EQ(displayedLocation("sftp://user@host/in"), "sftp://user@host/in");
    EXPECT_EQ(displayedLocation("/data/a:b@c.csv"), "/data/a:b@c.csv");
}

} // namespace
} // namespace vemlok
