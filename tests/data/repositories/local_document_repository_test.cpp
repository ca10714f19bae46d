/*
 * Checks how stored document rows come back from a text search. Rows go in as plain SQL, so each
 * test controls exactly what a column holds, and are read through a repository on the same
 * database. One test pins the mapping from columns to fields, the other the errors raised for
 * metadata that cannot be used.
 */
#include "await.h"
#include "core/json/json_errors.h"
#include "data/repositories/local_document_repository.h"
#include "domain/entities/document.h"
#include "local_database_test.h"
#include "value_printers.h"

#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemlok {
namespace {

using test::awaitResult;
using ::testing::ElementsAre;

class LocalDocumentRepositoryTest : public test::LocalDatabaseTest {
protected:
    // The metadata argument is a piece of SQL that brings its own quotes, as in '{}' in quotes or
    // a bare NULL; the other values are quoted here.
    void storeDocument(const std::string& id, const std::string& type, const std::string& metadata) {
        exec("INSERT INTO documents (id, company_id, type, file_path, ocr_text, metadata) VALUES ('" + id +
             "', 'c1', '" + type + "', '/docs/" + id + ".pdf', 'radonmätning', " + metadata + ")");
    }
    QList<Document> search() {
        return awaitResult(repository.searchFiltered(QStringLiteral(" radonmätning ")));
    }

    LocalDocumentRepository repository{sharedDatabase()};
};

TEST_F(LocalDocumentRepositoryTest, RowsBecomeDocuments) {
    storeDocument("d1", "OVK", "'{\"sha256\":\"ab\"}'");
    // With no WHERE this changes each row present, so it must run before d2 is stored: d1 gets p1
    // and d2 keeps a null property.
    exec("UPDATE documents SET property_id = 'p1'");
    storeDocument("d2", "radon", "NULL");

    QList<Document> found = search();
    std::ranges::sort(found, {}, [](const Document& d) { return d.id.value(); });
    // The stored type OVK reads as generic, and NULL metadata leaves the field at its default.
    EXPECT_THAT(
        found,
        ElementsAre(Document{.id = UniqueId(QStringLiteral("d1")),
                             .companyId = UniqueId(QStringLiteral("c1")),
                             .propertyId = UniqueId(QStringLiteral("p1")),
                             .type = DocumentType::generic,
                             .filePath = QStringLiteral("/docs/d1.pdf"),
                             .ocrText = QStringLiteral("radonmätning"),
                             .metadata = QJsonObject{{QStringLiteral("sha256"), QStringLiteral("ab")}}},
                    Document{.id = UniqueId(QStringLiteral("d2")),
                             .companyId = UniqueId(QStringLiteral("c1")),
                             .type = DocumentType::radon,
                             .filePath = QStringLiteral("/docs/d2.pdf"),
                             .ocrText = QStringLiteral("radonmätning")}));
}

TEST_F(LocalDocumentRepositoryTest, MetadataThatIsNotAnObjectFailsTheWholeSearch) {
    storeDocument("good", "generic", "'{}'");
    storeDocument("array", "generic", "'[1]'");
    EXPECT_THROW(search(), TypeError);

    // Text that does not parse gives a different error from the array above, which is valid JSON
    // of the wrong kind.
    exec("UPDATE documents SET metadata = '{broken' WHERE id = 'array'");
    EXPECT_THROW(search(), FormatError);
}

} // namespace
} // namespace vemlok
