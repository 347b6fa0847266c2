/*
 * Checks the choice of layout size and image variant for a screen, and the reading of the app's
 * JSON settings. The size comes from the model name and pixel counts, and the image suffix from
 * the resulting scale.
 */
#include "config.h"

#include <gtest/gtest.h>

namespace {

// An iPad gets 480 by 360 whatever its pixels. Elsewhere the ratio of long to short side decides,
// so portrait and landscape agree: 1720 by 1000 is 1.72 and gives 512, while 1.73 gives 570.
TEST(DisplayConfig, FirstMatchingRowWins) {
    struct Case {
        const char* model;
        int w, h;
        double width, height;
    };
    const Case cases[] = {
        {"iPad", 2048, 1536, 480, 360},        {"iPad Pro", 2732, 2048, 480, 360},
        {"iPhone", 1136, 640, 568, 320},       {"iPhone", 960, 640, 480, 320},
        {"iPod", 640, 960, 480, 320},          {"Pixel 7", 1720, 1000, 512, 320},  // ratio exactly 1.72
        {"Pixel 7", 1730, 1000, 570, 320},     {"Pixel 7", 2400, 1080, 570, 320},
        {"Desktop", 1920, 1200, 512, 320},     {"Desktop", 1080, 1920, 570, 320},  // portrait pixels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto d = chooseDisplay(c.model, c.w, c.h);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
}

// The limits 1.5 and 3 belong to the larger variant. The suffix goes before the extension, and a
// dot in a folder name doesn't count as one.
TEST(DisplayConfig, ImageVariantByScale) {
    EXPECT_EQ(imageSuffixForScale(1), "");
    EXPECT_EQ(imageSuffixForScale(1.49), "");
    EXPECT_EQ(imageSuffixForScale(1.5), "@2x");
    EXPECT_EQ(imageSuffixForScale(2.99), "@2x");
    EXPECT_EQ(imageSuffixForScale(3), "@4x");
    EXPECT_EQ(chooseDisplay("Pixel 7", 2400, 1080).imageSuffix, "@4x");  // 1080 / 320 = 3.375
    EXPECT_EQ(chooseDisplay("Desktop", 1024, 640).imageSuffix, "@2x");
    EXPECT_EQ(imageVariant("images/bg.jpg", "@2x"), "images/bg@2x.jpg");
    EXPECT_EQ(imageVariant("icon/back.png", ""), "icon/back.png");
    EXPECT_EQ(imageVariant("a.b/noext", "@4x"), "a.b/noext@4x");
}

TEST(AppConfig, ReadsKnownKeysAndRejectsBadText) {
    const auto c = AppConfig::fromJson(R"({"site": "http://127.0.0.1:9000/ovy", "mapKey": "k"})");
    ASSERT_TRUE(c);
    // The missing final slash is added on reading.
    EXPECT_EQ(c->site, "http://127.0.0.1:9000/ovy/");
    EXPECT_EQ(c->mapKey, "k");
    EXPECT_EQ(c->mapsBase, "https://maps.googleapis.com");

    std::string why;
    EXPECT_FALSE(AppConfig::fromJson("{not json", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(AppConfig::fromJson(R"({"site": 5})", &why));
    // The message must name the offending key.
    EXPECT_NE(why.find("site"), std::string::npos);

    const auto round = AppConfig::fromJson(c->toJson());
    ASSERT_TRUE(round);
    EXPECT_EQ(round->site, c->site);
}

}  // namespace
