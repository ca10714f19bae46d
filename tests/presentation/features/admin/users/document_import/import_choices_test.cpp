/*
 * Checks the two sets of choices that the document import offers: the properties a record can be
 * paired with, and the categories it can be filed under. pickerProperties() filters and sorts a
 * list built here by property(), and namesOf() reduces the result to names, so one comparison
 * covers both content and order. Categories come from two places: the built-in groups, narrowed by
 * a query, and a company's quick commands, converted one by one.
 */
#include "presentation/features/admin/users/document_import/import_choices.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok::document_import {
namespace {

using Json = nlohmann::ordered_json;

PropertyWebsiteRecord property(const char* name, const char* street = nullptr, QStringList aliases = {}) {
    Json json{{"companyId", "c1"}, {"fingerprint", name}, {"name", name}, {"sourceUrl", "s"}};
    // The city is set only together with a street, so "Åsen" has no address at all. It therefore
    // sorts first by address and is missing from the matches for "umeå".
    if (street)
        json["address"] = {{"street", street}, {"city", "Umeå"}};
    auto record = PropertyWebsiteRecord::fromJson(json);
    record.aliases = std::move(aliases);
    return record;
}

QStringList namesOf(const QList<PropertyWebsiteRecord>& properties) {
    QStringList names;
    for (const auto& p : properties)
        names += p.name;
    return names;
}

TEST(ImportChoicesTest, ThePickerFiltersAndSortsByUtf16Order) {
    const QList<PropertyWebsiteRecord> properties{
        property("Östra", "B-gatan 1"), property("Ängen", "A-gatan 2"), property("Åsen"),
        property("Zeta", "C-gatan 3"), property("Kv. Lärkan", "Storgatan 12", {"Norrgården"})};
    // By UTF-16 value Ä (U+00C4) comes before Å (U+00C5) and Ö (U+00D6), so "Ängen" precedes
    // "Åsen", unlike in the Swedish alphabet.
    EXPECT_EQ(namesOf(pickerProperties(properties, "", PickerSortMode::Name)),
              QStringList({"Kv. Lärkan", "Zeta", "Ängen", "Åsen", "Östra"}));
    EXPECT_EQ(namesOf(pickerProperties(properties, "", PickerSortMode::Address)).first(), "Åsen");

    // The query is trimmed and compared without case, also against aliases. It is matched as one
    // run of text in which the name stands before the street: "lärkan storgatan" is found, the
    // same words reversed are not.
    const struct {
        const char* query;
        QStringList names;
    } cases[] = {
        {"  NORR ", {"Kv. Lärkan"}},
        {"storgatan 12", {"Kv. Lärkan"}},
        {"lärkan storgatan", {"Kv. Lärkan"}},
        {"storgatan lärkan", {}},
        {"umeå", {"Kv. Lärkan", "Zeta", "Ängen", "Östra"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesOf(pickerProperties(properties, QString::fromUtf8(c.query), PickerSortMode::Name)),
                  c.names)
            << c.query;
}

TEST(ImportChoicesTest, CompanyQuickCommandsBecomeCategories) {
    QuickCommandRecord command;
    command.id = "7";
    command.title = "Egen rondering";
    const auto category = quickCommandCategory(command);
    ASSERT_TRUE(category);
    EXPECT_EQ(category->id, "qc_7");
    EXPECT_EQ(category->actionType, "quick_command");
    EXPECT_EQ(category->intervalDays, 0);
    EXPECT_TRUE(category->repeatable);

    // A title of blanks alone gives no category, and neither does a hidden command with a proper
    // title.
    command.title = "   ";
    EXPECT_EQ(quickCommandCategory(command), std::nullopt);
    command.title = "Dold";
    command.isHidden = true;
    EXPECT_EQ(quickCommandCategory(command), std::nullopt);
}

TEST(ImportChoicesTest, BuiltInGroupsKeepOnlyMatchingCategories) {
    EXPECT_TRUE(builtInChoices("ingen titel har detta").isEmpty());
    const auto all = builtInChoices("");
    ASSERT_FALSE(all.isEmpty());
    for (const auto& [title, categories] : builtInChoices("ovk")) {
        for (const auto& category : categories)
            EXPECT_TRUE(category.title.toLower().contains("ovk")) << title.toStdString();
    }
}

} // namespace
} // namespace vemlok::document_import
