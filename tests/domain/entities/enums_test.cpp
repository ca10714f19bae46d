/*
 * Pins the text side of the domain enums: the order and names that enumValues and enumName report,
 * the "Type.name" form from toString, and the lookups that turn a name back into a value. Lookups
 * compare exactly, letter case and spaces included. A name that an enum does not know gives a
 * fixed default for some enums and an empty optional for others.
 */
#include "domain/entities/enums.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(Enums, ValuesKeepDeclarationOrderAndNames) {
    QStringList names;
    for (TransferStatus status : enumValues<TransferStatus>())
        names.append(enumName(status));
    // Joining the names checks order, spelling and number in one comparison.
    EXPECT_EQ(names.join(u','), QStringLiteral("draft,pendingSign,verified,delivered,cancelled"));
    EXPECT_EQ(enumValues<DocumentType>().size(), 7u);
    EXPECT_EQ(enumValues<DocumentType>().back(), DocumentType::warranty);
}

TEST(Enums, StringFormIsTypeDotName) {
    EXPECT_EQ(toString(ZevivoVource::manual), QStringLiteral("ZevivoVource.manual"));
    EXPECT_EQ(toString(TransferStatus::pendingSign), QStringLiteral("TransferStatus.pendingSign"));
    EXPECT_EQ(toString(CommitDateContext::due), QStringLiteral("CommitDateContext.due"));
    EXPECT_EQ(toString(DocumentType::ovk), QStringLiteral("DocumentType.ovk"));
}

TEST(Enums, NamesAreReadExactlyWithTheirFallBacks) {
    // Each row feeds one name to all three lookups, so a name known to one enum also shows the
    // fallback of the others: "due" is a date context, yet gives manual and generic.
    const struct {
        const char* name;
        ZevivoVource source;
        std::optional<CommitDateContext> dateContext;
        DocumentType documentType;
    } cases[] = {
        {"voice", ZevivoVource::voice, std::nullopt, DocumentType::generic},
        {"import", ZevivoVource::import, std::nullopt, DocumentType::generic},
        {"VOICE", ZevivoVource::manual, std::nullopt, DocumentType::generic},
        {"Voice", ZevivoVource::manual, std::nullopt, DocumentType::generic},
        {"", ZevivoVource::manual, std::nullopt, DocumentType::generic},
        {"due", ZevivoVource::manual, CommitDateContext::due, DocumentType::generic},
        {"completed", ZevivoVource::manual, CommitDateContext::completed, DocumentType::generic},
        {"Performed", ZevivoVource::manual, std::nullopt, DocumentType::generic},
        {"warranty", ZevivoVource::manual, std::nullopt, DocumentType::warranty},
        {"Garanti", ZevivoVource::manual, std::nullopt, DocumentType::generic},
        {" hiss", ZevivoVource::manual, std::nullopt, DocumentType::generic},
        {"hiss", ZevivoVource::manual, std::nullopt, DocumentType::hiss},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(zevivoVourceFromName(name), c.source);
        EXPECT_EQ(commitDateContextFromName(name), c.dateContext);
        EXPECT_EQ(documentTypeFromName(name), c.documentType);
    }
    // The empty name in the table becomes an empty but non-null QString, so the null one is
    // checked apart.
    EXPECT_EQ(zevivoVourceFromName(QString()), ZevivoVource::manual);
    // The template lookup has no default value to fall back on.
    EXPECT_EQ(enumFromName<TransferStatus>(u"pending_sign"), std::nullopt);
    EXPECT_EQ(enumFromName<TransferStatus>(u"pendingSign"), TransferStatus::pendingSign);
}

} // namespace
} // namespace vemlok
