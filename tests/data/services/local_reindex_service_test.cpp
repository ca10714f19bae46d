/*
 * Runs the local reindex against a small documents table in the test database, with scripted
 * recognition standing in for a real engine. The rows differ in whether their text is missing,
 * empty or known and whether they are deleted, and the full-text table starts out empty. After
 * rebuild() the tests compare the requested paths, the stored text, the full-text rows or the hits
 * of a repository search.
 */
#include "../repositories/local_database_test.h"
#include "await.h"
#include "data/repositories/local_document_repository.h"
#include "data/services/local_reindex_service.h"
#include "domain/entities/document.h"
#include "shared/services/ocr/ocr_service.h"
#include "value_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vemlok {
namespace {

using test::awaitResult;

// Recognition that fails for the files it is told to and records what it was asked.
class ScriptedOcr final : public OcrService {
public:
    Task<std::optional<QString>> extractText(QString path) override {
        // Recorded before the failure check, so a file that cannot be read still counts as asked.
        asked.append(path);
        if (failing.contains(path))
            return makeFailedTask<std::optional<QString>>(std::runtime_error("unreadable file"));
        return makeReadyTask(std::optional(QStringLiteral("text of ") + path));
    }

    QStringList failing;
    QStringList asked;
};

class LocalReindexServiceTest : public test::LocalDatabaseTest {
protected:
    void SetUp() override {
        // Text is NULL for a and d, empty for b and known for c; d is also deleted. The shared
        // updated_at of 5 makes a changed time stand out.
        exec("INSERT INTO documents (id, company_id, type, file_path, ocr_text, updated_at, deleted_at) "
             "VALUES "
             "('a', 'c1', 'generic', 'a.pdf', NULL, 5, NULL), "
             "('b', 'c1', 'generic', 'b.pdf', '', 5, NULL), "
             "('c', 'c1', 'generic', 'c.pdf', 'known', 5, NULL), "
             "('d', 'c1', 'generic', 'd.pdf', NULL, 5, 9)");
        // An index that lost its rows shows whether the rebuild ran.
        exec("DELETE FROM document_ocr_fts");
    }
    QStringList ocrTexts() {
        return texts("SELECT id || '=' || COALESCE(ocr_text, 'NULL') FROM documents ORDER BY id");
    }

    std::shared_ptr<ScriptedOcr> ocr = std::make_shared<ScriptedOcr>();
    // Holds the same recognition object as the fixture, so a test can script failures and read the
    // requests after the service is built.
    LocalReindexService service{sharedDatabase(), ocr};
};

TEST_F(LocalReindexServiceTest, AFailedRecognitionSkipsOnlyItsDocumentAndTheIndexesAreRebuilt) {
    ocr->failing = {QStringLiteral("a.pdf")};
    awaitResult(service.rebuild());

    // An empty text counts as missing, so b is asked for, and so is the deleted d. Only c, which
    // has text, is left out.
    EXPECT_EQ(ocr->asked, (QStringList{"a.pdf", "b.pdf", "d.pdf"}));
    EXPECT_EQ(ocrTexts(), (QStringList{"a=NULL", "b=text of b.pdf", "c=known", "d=text of d.pdf"}));
    // DISTINCT over four rows yields a single 5 only if storing the text left every updated_at
    // alone.
    EXPECT_EQ(texts("SELECT DISTINCT updated_at FROM documents"), QStringList{"5"});
    // A document without text, a, is still indexed, while the deleted d is not, although it has
    // just received text.
    EXPECT_EQ(texts("SELECT id FROM document_ocr_fts ORDER BY id"), (QStringList{"a", "b", "c"}));
}

TEST_F(LocalReindexServiceTest, ASecondRunAsksOnlyForWhatIsStillMissing) {
    awaitResult(service.rebuild());
    ocr->asked.clear();
    exec("DELETE FROM document_ocr_fts");

    awaitResult(service.rebuild());

    // The first run filled a, b and d, and c had text from the start, so nothing is left to
    // recognise.
    EXPECT_TRUE(ocr->asked.isEmpty());
    EXPECT_EQ(number("SELECT COUNT(*) FROM document_ocr_fts"), 3);
}

TEST_F(LocalReindexServiceTest, TheStubTextMakesDocumentsFindable) {
    LocalReindexService stubbed{sharedDatabase(), std::make_shared<StubOcrService>()};
    awaitResult(stubbed.rebuild());

    LocalDocumentRepository documents{sharedDatabase()};
    const QList<Document> found = awaitResult(documents.searchFiltered(QStringLiteral("stub")));
    QStringList ids;
    for (const Document& document : found)
        ids.append(document.id.value() + QLatin1Char('=') + document.ocrText.value_or(QString()));
    ids.sort();
    // The text of c lacks the searched word and d is deleted. Sorting keeps the check independent
    // of the order of the hits.
    EXPECT_EQ(ids, (QStringList{"a=OCR stub text for a.pdf", "b=OCR stub text for b.pdf"}));
}

} // namespace
} // namespace vemlok
