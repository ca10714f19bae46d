#include "core/time/timestamp.h"
#include "domain/entities/equipment.h"
#include "domain/entities/project.h"
#include "presentation/features/registers/register_rules.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace vemlok {
namespace {

TEST(RegisterRules, BarHeightIsThreePixelsPerUnitBetween10And140) {
    const struct {
        double value;
        qreal height;
    } cases[] = {{0, 10}, {2, 10}, {3.4, 10.2}, {42.3, 126.9}, {46.7, 140}, {60, 140}, {-5, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(readingBarHeight(c.value), c.height);
    }
}

TEST(RegisterRules, BarLabelHasOneDecimal) {
    EXPECT_EQ(readingBarLabel(42.3), "42.3");
    EXPECT_EQ(readingBarLabel(2), "2.0");
    EXPECT_EQ(readingBarLabel(33.35001), "33.4");
}

TEST(RegisterRules, BarsShareTheWidthWithTwoPixelsEachSideAndStandOnTheBottom) {
    const QList<QRectF> bars = readingBarRects({2, 42.3, 60}, QSizeF(300, 150));
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0], QRectF(2, 140, 96, 10));
    EXPECT_EQ(bars[1], QRectF(102, 150 - 126.9, 96, 126.9));
    EXPECT_EQ(bars[2], QRectF(202, 10, 96, 140));
    EXPECT_TRUE(readingBarRects({}, QSizeF(300, 150)).isEmpty());
}

TEST(RegisterRules, BudgetLineHasNoDecimalsOrADash) {
    const struct {
        std::optional<double> budget;
        const char* text;
    } cases[] = {
        {std::nullopt, "Budget: -"}, {100000, "Budget: 100000"}, {1234.6, "Budget: 1235"}, {0, "Budget: 0"}};
    for (const auto& c : cases)
        EXPECT_EQ(projectBudgetText(c.budget), QString::fromUtf8(c.text));
}

TEST(RegisterRules, SamplesTakeTheirIdFromTheMillisecondAndTheirNameFromTheSecond) {
    const Timestamp at = Timestamp::local(2024, 5, 17, 13, 45, 7, 250);
    const QString millis = QString::number(at.millisecondsSinceEpoch());

    const Equipment item = sampleEquipment(at);
    EXPECT_EQ(item.id.value(), millis);
    EXPECT_EQ(item.label, "Sensor 7");
    EXPECT_EQ(item.companyId.value(), "company_stub");
    EXPECT_EQ(item.propertyId.value(), "property_stub");
    EXPECT_FALSE(item.unitId || item.category || item.serialNumber || item.installedAt);

    const Project project = sampleProject(at);
    EXPECT_EQ(project.id.value(), millis);
    EXPECT_EQ(project.name, "Projekt 7");
    EXPECT_EQ(project.budget, 100000);
    EXPECT_FALSE(project.startsAt || project.endsAt);
}

} // namespace
} // namespace vemlok
