// Key paths of the core under a locale whose decimal separator is a comma, as the Qt app runs them
// when the user's environment is German, French, Russian and so on. Run with LC_ALL=de_DE.UTF-8.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/NumberText.h"
#include "engine/Widget.h"
#include "plugins/cloud.h"
#include "scenario/workout_rig.h"

namespace {

// Adding 0.1 and 0.2 as doubles gives slightly more than 0.3, so numText has to round that tail
// away as well as write a point.
TEST(CommaLocale, NumberTextReadsAndWritesAPoint) {
    EXPECT_EQ(engine::numText(2.5), "2.5");
    EXPECT_EQ(engine::numText(0.1 + 0.2), "0.3");
    EXPECT_EQ(engine::fixedText(1.23456, 4), "1.2346");
    EXPECT_EQ(engine::parseNumber("0.8"), 0.8);
    EXPECT_EQ(engine::parseNumber("0,8"), std::nullopt) << "a comma is not our decimal separator";
    EXPECT_EQ(engine::parsePlainDecimal("154.5"), 154.5);
}

// Limits travel as a byte of whole km/h and a byte of hundredths: 00 and hex 50, which is 80, make
// 0.8.
TEST(CommaLocale, HandshakeLimitsAndQuickStartTexts) {
    WorkoutRig rig;  // a treadmill, model "2D": "72" answers "A1AA005000", that is 0.8 km/h
    EXPECT_DOUBLE_EQ(rig.state().minSpeed, 0.8);
    EXPECT_DOUBLE_EQ(rig.state().maxSpeed, 20);
    rig.openQuick();
    EXPECT_EQ(rig.text("cmdSpeed"), "0.8");
    EXPECT_EQ(rig.text("speed"), "0.0");

    rig.startWorkout();
    rig.app().stage.fingerTap(20, 200);
    const auto mark = rig.mark();
    ASSERT_TRUE(rig.app().stage.widgets().slide("SLIDER_SPEED", 2.5));
    engine::WidgetState slider = rig.app().stage.widgets().find("SLIDER_SPEED")->state();
    EXPECT_EQ(std::get<std::string>(slider.props["bubbleText"]), "2.5") << "the bubble while dragging";
    EXPECT_EQ(rig.text("cmdSpeed"), "2.5");
    rig.advance(3000);
    const auto frames = rig.receivedFrom(mark);
    // Hex 32 is 50 hundredths, so 02 32 after D0 is 2.50 km/h. A set-point text cut off at its
    // point would have sent 02 00.
    EXPECT_NE(std::find(frames.begin(), frames.end(), "D002320000"), frames.end())
        << "the set-point text read back as 2.5: " << testing::PrintToString(frames);
    EXPECT_DOUBLE_EQ(rig.console().speedSetPoint(), 2.5);
}

TEST(CommaLocale, StoredRowAndDetailLines) {
    WorkoutRig rig;
    rig.openQuick();
    rig.startWorkout();
    rig.app().stage.fingerTap(20, 200);
    ASSERT_TRUE(rig.app().stage.widgets().slide("SLIDER_SPEED", 2.5));
    rig.advance(120'000);
    rig.tap("backBtn");
    rig.advance(1000);

    const auto rows = rig.history();
    ASSERT_EQ(rows.size(), 1u);
    const History& row = rows[0];
    for (const std::string* column : {&row.distance, &row.speed, &row.time, &row.calories}) {
        EXPECT_EQ(column->find(','), std::string::npos) << *column;
        EXPECT_TRUE(engine::parseNumber(*column)) << *column;
    }
    // At 2.5 km/h, 120 s cover 2.5 * 120 / 3600 = 0.083 km; the bounds leave room for the belt
    // getting up to speed.
    EXPECT_GT(*engine::parseNumber(row.distance), 0.05);
    EXPECT_LT(*engine::parseNumber(row.distance), 0.1) << "two minutes at 2.5 km/h";

    const auto lines = rig.detailLines();
    ASSERT_GT(lines.size(), 20u);
    // The comma also separates the fields, so a number written with a decimal comma would upset
    // the count of eleven.
    for (const auto& line : lines) ASSERT_EQ(WorkoutRig::fields(line).size(), 11u) << line;
    // Passes over the last line and takes the one before it, written while the belt still ran. The
    // size check above keeps this index valid.
    const auto running = WorkoutRig::fields(lines[lines.size() - 2]);
    EXPECT_EQ(running[6], "02.5") << "speed field of a line while the belt runs at 2.5";
    EXPECT_EQ(running[7].find('.'), 2u) << running[7];
    EXPECT_EQ(row.detail, rig.state().detail);
}

// A conversion that follows the locale would stop at the point and give 154, so 155 shows that the
// fraction was read before rounding.
TEST(CommaLocale, CloudProfileWeightWithDecimals) {
    const auto profile = cloud::parseProfile("20001,Anna,age,30,sex,female,weight,154.5,height,67");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->imweight, 155) << "154.5 lb rounds half up";
    EXPECT_EQ(profile->imhigh, 67);
}

}  // namespace

// A C++ program starts in the "C" locale, so the environment's locale takes effect only through
// setlocale, which therefore comes before the tests.
int main(int argc, char** argv) {
    // What the Qt application does at start: take the locale from the environment.
    std::setlocale(LC_ALL, "");
    // With a point as separator the tests would pass without proving anything, so the run fails
    // here instead.
    const char* point = std::localeconv()->decimal_point;
    if (std::strcmp(point, ",") != 0) {
        std::fprintf(stderr,
                     "comma locale missing (decimal point \"%s\" under LC_ALL=%s): generate de_DE.UTF-8 "
                     "with scripts/install-deps\n",
                     point, std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
