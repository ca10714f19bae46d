/*
 * Checks the choices offered for default assignees: property records are reduced to categories and
 * properties, the categories are joined with those the rules already use, and a combo box shows
 * such choices. The first two tests hand records or rules to a function and compare the lists it
 * returns. The last drives one box through successive setChoices calls, so its steps depend on the
 * selection and the signal counts left by the steps before.
 */
#include "presentation/features/admin/compliance_category_labels.h"
#include "presentation/features/admin/users/choice_box.h"
#include "presentation/features/admin/users/default_assignee_choices.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

using Json = nlohmann::ordered_json;

PropertyWebsiteRecord record(const QString& company, const QString& fingerprint, const QString& name,
                             Json payload = Json::object()) {
    return {.companyId = company,
            .fingerprint = fingerprint,
            .name = name,
            .sourceUrl = QStringLiteral("https://example.se"),
            .rawPayload = makeRawPayload(std::move(payload))};
}

QStringList valuesOf(const QList<AssigneeChoice>& choices) {
    QStringList values;
    for (const AssigneeChoice& choice : choices)
        values.append(choice.value);
    return values;
}

TEST(DefaultAssigneeInventoryChoices, CategoriesPropertiesAndNamesOfTheRecords) {
    // Unusable entries sit beside good ones: a null id, a plain text among the objects and a text
    // in place of the list must all be passed over. " OVK " and "ovk" are one category after
    // trimming and lowering.
    const QList<PropertyWebsiteRecord> records{
        record(
            "acme", "fp-s", "Storgatan 1",
            Json{
                {"complianceEntries",
                 {{{"categoryId", " OVK "}}, {{"categoryId", nullptr}}, "text", {{"categoryId", "radon"}}}}}),
        record("acme", "fp-k", "kvarngatan 4", Json{{"complianceEntries", {{{"categoryId", "ovk"}}}}}),
        record("acme", "__company_regelcenter__", "Gäller samtliga fastigheter",
               Json{{"companyRegelcenter", true}, {"complianceEntries", {{{"categoryId", "Brand"}}}}}),
        record("beta", "fp-k", "Kvarngatan 4"),
        record("beta", "fp-a", "Almvägen 2", Json{{"complianceEntries", "none"}}),
    };
    const InventoryChoices choices = inventoryChoices(records);
    // The company-wide record adds its categories but is no property to choose.
    EXPECT_EQ(choices.categoryIds, (QStringList{"ovk", "radon", "brand"}));
    // By name without regard to case; equal names keep the inventory's order.
    EXPECT_EQ(choices.properties, (QList<AssigneeChoice>{{"fp-a", "Almvägen 2"},
                                                         {"fp-k", "kvarngatan 4"},
                                                         {"fp-k", "Kvarngatan 4"},
                                                         {"fp-s", "Storgatan 1"}}));
    // Both companies have an "fp-k"; the name of the later record is the one kept, so the capital
    // K comes from "beta".
    EXPECT_EQ(choices.propertyNames.value("fp-k"), "Kvarngatan 4");
    EXPECT_EQ(choices.propertyNames.size(), 3);
    EXPECT_TRUE(inventoryChoices({}).properties.isEmpty());
}

TEST(DefaultAssigneeInventoryChoices, CategoriesOfTheRulesJoinThoseOfTheInventoryOnceEach) {
    // "radon" stands in the inventory and in the rules, so a plain joining of both would list it
    // twice.
    DefaultAssigneeMap byCategory;
    byCategory.set(QStringLiteral("radon"), {QStringLiteral("u-1")});
    byCategory.set(QStringLiteral("hiss"), {QStringLiteral("u-2")});
    const QList<AssigneeChoice> choices = categoryChoices({QStringLiteral("ovk"), QStringLiteral("radon")},
                                                          DefaultAssigneeRules(byCategory, {}));
    QStringList values = valuesOf(choices);
    // Sorting only fixes the order for the comparison; a value listed twice would still show.
    std::ranges::sort(values);
    EXPECT_EQ(values, (QStringList{"hiss", "ovk", "radon"}));
    for (qsizetype i = 0; i < choices.size(); ++i) {
        EXPECT_EQ(choices[i].label, complianceCategoryLabel(choices[i].value));
        if (i > 0) {
            EXPECT_LE(choices[i - 1].label.toLower(), choices[i].label.toLower());
        }
    }
}

TEST(DefaultAssigneeChoiceBox, NewChoicesKeepTheChosenValueWhileItIsOfferedWithoutReportingIt) {
    ChoiceBox box;
    QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
    QSignalSpy reset(box.model(), &QAbstractItemModel::modelReset);
    box.setChoices({{"a", "Almvägen"}, {"b", "Bergsgatan"}});
    // A plain QComboBox selects its first item when it is filled; here nothing may be chosen until
    // someone chooses.
    EXPECT_EQ(box.currentIndex(), -1);
    box.setCurrentIndex(1);
    // Drops the signal of the deliberate choice, so that the final check counts only what
    // setChoices causes.
    changed.clear();

    // "b" moves from index 1 to 2, so the choice has to be found again by value.
    box.setChoices({{"0", "Ängen"}, {"a", "Almvägen"}, {"b", "Bergsgatan"}});
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), "Ängen");
    EXPECT_EQ(box.currentData().toString(), "b");
    EXPECT_EQ(box.currentText(), "Bergsgatan");

    const auto resets = reset.count();
    box.setChoices({{"0", "Ängen"}, {"a", "Almvägen"}, {"b", "Bergsgatan"}});
    EXPECT_EQ(reset.count(), resets); // the same choices leave the list alone

    // "b" is no longer offered: the selection goes back to none, and even that is not reported.
    box.setChoices({{"a", "Almvägen"}});
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.findData(QStringLiteral("a")), 0);
    EXPECT_TRUE(changed.isEmpty());
}

} // namespace
} // namespace vemlok
