// Right to left: the display tree and the widgets are drawn in mirror image, what must be read
// stays readable, arrows turn with the layout, and a finger still reaches what it sees.

#include <gtest/gtest.h>

#include "LanguageCheck.h"
#include "ShellRig.h"
#include "il18n/tables.h"

namespace {

// Whether an item's inside runs from left to right on screen.
bool readsLeftToRight(const ShellRig& rig, QQuickItem* item) {
    return rig.contentPoint(item, {item->width(), 0}).x() > rig.contentPoint(item, {0, 0}).x();
}

TEST(ShellMirror, ArabicPlacesInMirrorImageAndKeepsTextsReadable) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& layer = rig.stage.sceneLayer();
    auto& label = layer.addText({.text = "Speed", .size = 20, .align = engine::Align::Left});
    label.setAnchor(0, 0.5);
    label.setPosition(20, 100);
    auto& back = layer.addImage("icon/back.png");
    back.setPosition(20, 20);
    auto& picture = layer.addImage("images/a.png");
    picture.setPosition(100, 200);
    auto& button = rig.stage.widgets().button({.name = "B", .label = "Go", .x = 100, .y = 280, .width = 120});
    (void)button;
    ShellRig::settle();
    const QRectF ltrLabel = rig.contentRect(rig.item(label));
    const QRectF ltrButton = rig.contentRect(rig.widget("B"));

    rig.view->useLanguage(i18n::tables::strings_ar.name);
    ShellRig::settle();
    const QRectF rtlLabel = rig.contentRect(rig.item(label));
    // Anchored by its left end at 20 in English, by its right end at 512 - 20 in Arabic.
    EXPECT_NEAR(rtlLabel.right(), 512 - ltrLabel.left(), 0.5);
    EXPECT_NEAR(rtlLabel.width(), ltrLabel.width(), 0.5);
    EXPECT_TRUE(readsLeftToRight(rig, rig.item(label))) << "the glyphs are not drawn back to front";
    EXPECT_TRUE(readsLeftToRight(rig, rig.item(picture)));
    EXPECT_FALSE(readsLeftToRight(rig, rig.item(back))) << "the back arrow points the way back";
    EXPECT_NEAR(rig.contentRect(rig.item(back)).center().x(), 512 - 20, 0.5);
    const QRectF rtlButton = rig.contentRect(rig.widget("B"));
    EXPECT_NEAR(rtlButton.center().x(), 512 - ltrButton.center().x(), 0.5);
    EXPECT_TRUE(readsLeftToRight(rig, rig.widget("B"))) << "a widget's inside reads from left to right";

    // Back to a language written from left to right, every item as before.
    rig.view->useLanguage(i18n::tables::strings_de.name);
    ShellRig::settle();
    EXPECT_NEAR(rig.contentRect(rig.item(label)).left(), ltrLabel.left(), 0.5);
    EXPECT_TRUE(readsLeftToRight(rig, rig.item(back)));
}

// A map (a group of a panel, a track and its end dot and label, or a lone track) keeps east on the
// right in Arabic: only its place on the screen is mirrored.
TEST(ShellMirror, AnUnmirroredMapKeepsItsEastOnTheRight) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& map = rig.stage.sceneLayer().addGroup("map");
    map.setUnmirrored(true);
    auto& panel = map.addRect(100, 80);
    panel.setAnchor(0, 0);
    panel.setPosition(300, 100);
    auto& track = map.addPolyline(80, 60);
    track.setPosition(310, 110);
    track.setPoints({{0, 30}, {80, 30}});
    auto& east = map.addCircle(3);
    east.setPosition(390, 140);  // the track's east end
    auto& name = map.addText({.text = "Loop", .size = 12, .align = engine::Align::Left});
    name.setAnchor(0, 0.5);
    name.setPosition(310, 170);
    auto& lone = rig.stage.sceneLayer().addPolyline(60, 40);
    lone.setUnmirrored(true);
    lone.setPosition(20, 200);
    lone.setPoints({{0, 0}, {60, 40}});
    rig.view->useLanguage(i18n::tables::strings_ar.name);
    ShellRig::settle();

    const QRectF at = rig.contentRect(rig.item(panel));
    EXPECT_NEAR(at.left(), 512 - 400, 0.5) << "the map's place is mirrored";
    EXPECT_NEAR(rig.contentRect(rig.item(east)).center().x(), at.left() + 90, 0.5)
        << "east stays on the right";
    EXPECT_TRUE(readsLeftToRight(rig, rig.item(track)));
    EXPECT_TRUE(readsLeftToRight(rig, rig.item(name))) << "a text on the map is turned once, with it";
    EXPECT_NEAR(rig.contentRect(rig.item(name)).left(), at.left() + 10, 0.5);
    EXPECT_NEAR(rig.contentRect(rig.item(lone)).left(), 512 - 80, 0.5);
    EXPECT_TRUE(readsLeftToRight(rig, rig.item(lone)));

    // Mirrored with the rest again once it is no map.
    map.setUnmirrored(false);
    ShellRig::settle();
    EXPECT_NEAR(rig.contentRect(rig.item(east)).center().x(), 512 - 390, 0.5);
    EXPECT_FALSE(readsLeftToRight(rig, rig.item(track)));
    EXPECT_TRUE(readsLeftToRight(rig, rig.item(name)));
}

TEST(ShellMirror, AFingerReachesWhatItSeesInArabic) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    rig.view->useLanguage(i18n::tables::strings_ar.name);
    auto& target = rig.stage.sceneLayer().addRect(40, 40);
    target.setPosition(100, 100);
    int taps = 0;
    target.addTap([&](const engine::TapEvent&) { return ++taps > 0; });
    ShellRig::settle();
    // The core's (100, 100) is drawn at (412, 100).
    QTest::mouseClick(rig.view->window(), Qt::LeftButton, {}, rig.windowPoint(412, 100));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(rig.view->window(), Qt::LeftButton, {}, rig.windowPoint(100, 100));
    EXPECT_EQ(taps, 1) << "nothing is drawn where the core has it";
}

// The language check finds each kind of fault, and names the items.
TEST(ShellMirror, TheLanguageCheckFindsEachKindOfFault) {
    using Seen = LanguageCheck::Seen;
    auto text = [](const char* who, const char* t, double left, double top, bool ltr = true) {
        return Seen{Drawn::Text,          QString::fromLatin1(who),  0,
                    QString::fromUtf8(t), QRectF(left, top, 60, 20), ltr};
    };
    const std::vector<Seen> english{text("label", "Speed", 20, 100),
                                    text("value", "8.0", 100, 100),
                                    text("button", "Okay", 200, 200),
                                    text("unit", "km/h", 300, 100),
                                    text("title", "Setting", 200, 10),
                                    text("row", "3/9/2026  30  mins", 20, 250),
                                    text("hint", "No Bluetooth adapter", 20, 280)};
    // In German the button kept its English caption and the row its English unit; the unit
    // "km/h" may stay, and so may a word the language's own texts use.
    const std::vector<Seen> german{text("label", "Geschwindigkeit", 20, 100),
                                   text("value", "8.0", 100, 100),
                                   text("button", "Okay", 200, 200),
                                   text("unit", "km/h", 300, 100),
                                   text("title", "Einstellung", 200, 10),
                                   text("row", "09.03.2026  30  mins", 20, 250),
                                   text("hint", "Kein Bluetooth-Adapter", 20, 280)};
    const LanguageCheck check{.allowed = {QStringLiteral("km/h")}};
    const QStringList left = check.leftInEnglish(english, german, i18n::tables::strings_de);
    ASSERT_EQ(left.size(), 2) << left.join('\n').toStdString();
    EXPECT_TRUE(left[0].startsWith(QLatin1String("'button'"))) << left[0].toStdString();
    EXPECT_TRUE(left[1].contains(QLatin1String("keeps the English word 'mins'"))) << left[1].toStdString();

    // Dates: the English order where the language has its own, unless the day cannot be told.
    struct Date {
        const i18n::Table& table;
        const char* text;
        bool fault;
    };
    const Date dates[] = {
        {i18n::tables::strings, "12/23/2026  30  mins", false},
        {i18n::tables::strings_de, "12/23/2026  30  Min.", true},
        {i18n::tables::strings_de, "23.12.2026  30  Min.", false},
        {i18n::tables::strings_fr, "12/23/2026  30  min", true},
        {i18n::tables::strings_fr, "23/12/2026  30  min", false},
        {i18n::tables::strings_ja, "12/3/2026  30  分", true},
        {i18n::tables::strings_ja, "2026/12/3  30  分", false},
    };
    for (const auto& d : dates) {
        const std::vector<Seen> row{text("rowDate", d.text, 300, 100)};
        EXPECT_EQ(check.leftInEnglish({}, row, d.table).size(), d.fault ? 1 : 0) << d.text;
    }

    // In Arabic the value stayed right of its label, and the unit is drawn back to front.
    const std::vector<Seen> arabic{text("label", "السرعة", 432, 100), text("value", "8.0", 480, 100),
                                   text("button", "حسنًا", 252, 200), text("unit", "km/h", 152, 100, false),
                                   text("title", "الإعدادات", 252, 10)};
    const QStringList mirror = LanguageCheck::notMirrored(english, arabic);
    const std::string all = mirror.join('\n').toStdString();
    EXPECT_TRUE(mirror.contains(
        QStringLiteral("'label' (\"السرعة\") and 'value' (\"8.0\") keep their English order")))
        << all;
    EXPECT_TRUE(mirror.contains(QStringLiteral("'unit' (\"km/h\") is drawn back to front"))) << all;
    EXPECT_EQ(mirror.size(), 2) << all;

    // A label placed by its leading edge over a button, mirrored, its Arabic text longer than the
    // English one: the middles keep their order but the leading edges change places, which is
    // what mirroring does to it (the label and value above, kept in place, are still found).
    auto box = [](const char* who, const char* t, double x, double width) {
        return Seen{Drawn::Text,          QString::fromLatin1(who), 0,
                    QString::fromUtf8(t), QRectF(x, 50, width, 20), true};
    };
    const std::vector<Seen> englishPair{box("heartLabel", "HR", 400, 20), box("edit", "Edit", 395, 84)};
    const std::vector<Seen> mirroredPair{box("heartLabel", "النبض", 12, 100), box("edit", "تعديل", 33, 84)};
    EXPECT_TRUE(LanguageCheck::notMirrored(englishPair, mirroredPair).isEmpty())
        << LanguageCheck::notMirrored(englishPair, mirroredPair).join('\n').toStdString();

    // A column's title with its unit: the language's own word is no fault, an English one is.
    const LanguageCheck units{.allowed = {QStringLiteral("W")}};
    struct Titled {
        const i18n::Table& table;
        const char* text;
        bool fault;
    };
    const Titled titles[] = {
        {i18n::tables::strings_fr, "watt (W)", false},
        {i18n::tables::strings_de, "Watt (W)", false},
        {i18n::tables::strings_de, "watt (W)", true},
    };
    for (const auto& t : titles) {
        const std::vector<Seen> shown{text("header_watt", t.text, 300, 60)};
        const std::vector<Seen> englishTitle{text("header_watt", "watt (W)", 300, 60)};
        EXPECT_EQ(units.leftInEnglish(englishTitle, shown, t.table).size(), t.fault ? 1 : 0) << t.text;
    }

    // A table that copies an English sentence; a word that is the same in both is no fault.
    static constexpr i18n::Entry kEnglish[] = {
        {"a", "Please Wait..."}, {"b", "Bluetooth"}, {"c", "Quit Editing"}};
    static constexpr i18n::Entry kCopied[] = {
        {"a", "Please Wait..."}, {"b", "Bluetooth"}, {"c", "Quit Editing"}};
    const i18n::Table en{"strings", kEnglish}, copied{"strings_xx", kCopied};
    const QStringList copies = LanguageCheck::untranslated(copied, en, {QStringLiteral("c")});
    ASSERT_EQ(copies.size(), 1) << copies.join('\n').toStdString();
    EXPECT_TRUE(copies[0].contains(QLatin1String("'a'"))) << copies[0].toStdString();
}

}  // namespace
