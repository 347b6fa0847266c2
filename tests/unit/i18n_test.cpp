/*
 * Holds the translation tables to one agreed key list and checks how a locale picks its table and
 * a key its text. The helpers at the top find tables and texts, spell out the expected keys in
 * order, check UTF-8 and list the texts that may stay English. The table tests build on each
 * other: once the keys are known to match in order, translations can be compared with English
 * entry by entry at the same index. The locale and string tests then go through tableForLocale and
 * Strings, which must agree on the table chosen. A new text therefore needs its key in kAddedKeys
 * and an entry at the same place in each table.
 */
#include "plugins/i18n.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace {

// Relies on English being the first table, which TwelveTablesEnglishFirst checks. The reference is
// to the table itself and not a copy, so its address can be used to recognise it.
const i18n::Table& english() {
    return *i18n::allTables().front();
}

// An unknown name marks the test as failed but still returns English, so the caller has a valid
// reference and can run to its end.
const i18n::Table& byName(std::string_view name) {
    for (const auto* t : i18n::allTables()) {
        if (t->name == name) return *t;
    }
    ADD_FAILURE() << "no table " << name;
    return english();
}

// An absent key gives nullopt, which stays distinct from a key whose text is empty. The first
// match wins; that keys are not repeated is checked by the key order test.
std::optional<std::string_view> textOf(const i18n::Table& table, std::string_view key) {
    for (const auto& e : table.entries) {
        if (e.key == key) return e.text;
    }
    return std::nullopt;
}

// Keys the app's own screens added after the 114 every table started with, one block per screen.
const char* const kAddedKeys[] = {
    // the device picker and the name of a console of unknown type
    "pickerUnknown",
    "pickerTitle",
    "pickerScan",
    "pickerClose",
    "pickerDemo",
    "pickerNetwork",
    "pickerHost",
    "pickerPort",
    "pickerConnect",
    "pickerPortRange",
    "pickerNoName",
    "pickerNoBluetooth",
    "pickerBluetoothOff",
    // the route screen and the route picker
    "addfavoritesuccess",
    "openroutefile",
    "demoroutes",
    "gpxunreadable",
    // the workout page
    "pace",
    "topHeart",
    "heartZones",
    "elevation",
    "noReadings",
    // what the user is told when the saved data cannot be used
    "storageCannotMoveAside",
    "storageMovedAside",
    "storageMovedAsideNewFailed",
    "storageFileReadOnly",
    "storageFolderReadOnly",
    "storageCannotOpen",
    "storageWorkoutKept",
    "storageWorkoutLost",
    "storageUnstoredSetAside",
    // the history screen's export
    "exportFit",
    "exportTcx",
    "exportNothing",
    "exportDone",
    "exportFailed",
    // route rides on real files: the route chooser's texts and the GPX refusals
    "showmaphint",
    "editroads",
    "noroads",
    "roadname",
    "routelength",
    "gpxwaypointsonly",
    "gpxtoofewpoints",
    "gpxtoolarge",
    // texts the screens wrote in English once, and the order of a date's parts
    "okay",
    "pleaseWait",
    "connecting",
    "connectionBreak",
    "mins",
    "quitEditing",
    "cloudName",
    "bluetooth",
    "comingSoon",
    "endMark",
    "go",
    "dateFormat",
    // the training-app bridge
    "bridge",
    "bridgeLost",
    "bridgeInControl",
    // a console of unknown type on a button
    "unknownConsole",
    // finished screens: the user list, the questions before a loss, the pause panel, the login form,
    // empty lists
    "chooseUserTitle", "safetykeyhint", "logoutRemoves", "askDisconnectTitle", "askDisconnect", "pausedTitle",
    "pauseMenu", "pauseStart", "pauseResume", "pauseRestart", "loginNameLabel", "loginPasswordLabel",
    "loginNameHint", "loginPasswordHint", "loginUnreachable", "historyEmpty", "calendarEmpty",
    // the demo standard machines in the picker
    "standardTreadmill", "smartBike",
    // the training apps' settings
    "trainingApps", "bridgePageServe", "bridgePageMapper", "bridgeOn", "bridgeNetwork", "bridgeBoth",
    "bridgeName", "bridgePort", "bridgePortRange", "bridgeTopSpeed", "bridgeTopIncline", "bridgeBottomIncline",
    "mapperGain", "mapperOffset", "mapperFloor", "mapperCeiling", "mapperChange", "mapperSmoothing",
    "mapperOnRoutes", "bridgeStatusOff", "bridgeStatusNoConsole", "bridgeStatusServing",
    "bridgeStatusCannotStart", "bridgeStatusNoBluetooth", "bridgeStatusNetworkOnly",
    // the training platforms: their settings and the uploads from the history
    "platforms", "keyPlatform", "oauthPlatform", "athleteId", "apiKey", "platformSave", "platformForget",
    "platformSignIn", "platformSignOut", "platformSetUp", "platformNotSetUp", "platformSignedIn",
    "platformNotSignedIn", "platformWaiting", "platformSignInFailed", "platformKeyInvalid", "platformClose",
    "uploadTo", "uploadChoose", "uploadChooseOne", "uploadNothing", "uploadUploaded", "uploadAlready", "uploadNotSetUp",
    "uploadUnauthorised", "uploadRefused", "uploadProcessing", "uploadFailed", "uploadBusy", "uploadNoWorkout",
    // heart-rate straps in the device picker and on the workout screen
    "pickerDemoStrap",
    "pickerStrap",
    "pickerNoStrap",
    "pickerStrapInUse",
    "strapInUse",
    "strapSilent",
    // what a standard machine tells the user
    "machineTitle", "machineRefused", "machineControlLost", "machineUnusable",
    // exports through a phone's share sheet
    "shareFit", "shareTcx", "shareFailed",
    // machines on the network transport in the device picker
    "pickerAddMachine", "pickerMachineAt", "pickerBadHost", "pickerBadPort",
};

// The key set as other screens cite it: the big table, the program names pair by pair, then the
// heart-rate and user programs, then the added blocks.

std::vector<std::string> expectedKeys() {
    // The order matters as much as the content, because the tables are compared with this list
    // position by position. These 64 keys, the 34 numbered program keys and the 16 named program
    // keys make up the 114 that the test counts.
    std::vector<std::string> keys{
        "DEV_Treadmill",
        "DEV_Bike",
        "DEV_Elliptical",
        "setting",
        "game",
        "history",
        "calendar",
        "maps",
        "quick",
        "program",
        "showdevicelist",
        "connecttodevice",
        "login",
        "logout",
        "pleaselogin",
        "imperial",
        "metric",
        "age",
        "high",
        "weight",
        "man",
        "woman",
        "cancel",
        "loginfail",
        "uploadhistorysuccess",
        "uploadhistoryfail",
        "networkerror",
        "askDeleteTitle",
        "askDeleteUser",
        "askDeleteHistory",
        "successTitle",
        "addUserSuccess",
        "delUserSuccess",
        "yes",
        "no",
        "ok",
        "time",
        "distance",
        "calories",
        "speed",
        "resistance",
        "heart",
        "incline",
        "step",
        "cmdSpeed",
        "cmdIncline",
        "cmdResistance",
        "aveHRC",
        "leftForce",
        "rightForce",
        "rpm",
        "watt",
        "sorry",
        "btconnectionask",
        "waitstopping",
        "safetykeylose",
        "level",
        "min",
        "targetHeartRate",
        "tabLoss",
        "tabHealth",
        "tabGame",
        "tabHeart",
        "tabCustom",
    };
    // Both ends are included, so 17 numbers give 34 keys, with the pro_ key directly before its
    // trea_ partner: pro_0, trea_0, pro_1 and so on.
    for (int i = 0; i <= 16; ++i) {
        keys.push_back("pro_" + std::to_string(i));
        keys.push_back("trea_" + std::to_string(i));
    }
    // The first user program has no number and the next ones run from 4 to 7, so these suffixes
    // are listed and not counted up.
    for (const char* suffix :
         {"hrc_thr", "hrc_constant", "hrc_interval", "cus", "cus_4", "cus_5", "cus_6", "cus_7"}) {
        keys.push_back(std::string("pro_") + suffix);
        keys.push_back(std::string("trea_") + suffix);
    }
    // The added keys go last in their own order, so moving a line in kAddedKeys means moving the
    // entry in each table as well.
    for (const char* key : kAddedKeys) keys.push_back(key);
    return keys;
}

// Accepts only well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool validUtf8(std::string_view s) {
    // Walks the text one character at a time. The lead byte gives the length and the first bits,
    // each following byte adds six more, and the finished code point is checked against the range
    // its length allows. An empty text passes.
    std::size_t i = 0;
    while (i < s.size()) {
        // Where char is signed, a byte such as 0xC3 would be negative and pass for ASCII in the
        // comparison below.
        const auto c = static_cast<unsigned char>(s[i]);
        // The number of leading one bits tells the length: 0xC3 >> 5 is 0x6, so two bytes. A
        // continuation byte such as 0xA9 in this place matches none of the patterns and gets 0.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Refusing a character cut off by the end of the text also keeps the inner loop from
        // reading past it.
        if (len == 0 || i + len > s.size()) return false;
        // Strips the length marker, so only the bits that belong to the code point remain.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            // For 0xC3 0xA9 the lead byte leaves 0x03; shifted by six and joined with 0x29 it
            // gives 0xE9, the letter é.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Indexed by length: the smallest code point that needs that many bytes, with slot 0 there
        // only to make the index fit. 0xC0 0x80 decodes to 0, below 0x80, and is refused as
        // overlong.
        const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // The upper limit needs its own test because four bytes have room for values up to
        // 0x1FFFFF. Surrogates do too, since 0xED 0xA0 0x80 is well formed by its bits and decodes
        // to 0xD800.
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

using Pair = std::pair<std::string_view, std::string_view>;  // table name, key

// Texts that keep the English wording; every other text of a translated table must differ.
const std::set<Pair>& keptEnglish() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The pairs hold views and not copies; the keys are literals, which live just as long.
    static const std::set<Pair> kept = [] {
        std::set<Pair> s;
        // This also adds a pair for the English table, which has no effect because the comparison
        // skips that table.
        for (const auto* t : i18n::allTables()) s.insert({t->name, "rpm"});
        for (std::string_view table :
             {"strings_fr", "strings_it", "strings_ja", "strings_ko", "strings_pt", "strings_ru"}) {
            for (std::string_view key : {"watt", "pro_6", "trea_6", "pro_14", "trea_14"})
                s.insert({table, key});
        }
        s.insert({"strings_fr", "age"});
        s.insert({"strings_it", "login"});
        s.insert({"strings_it", "metric"});
        s.insert({"strings_ja", "ok"});
        s.insert({"strings_de", "min"});
        s.insert({"strings_fr", "unknownConsole"});
        s.insert({"strings_it", "unknownConsole"});
        // The same words in the training apps' settings.
        s.insert({"strings_de", "bridgeName"});
        s.insert({"strings_de", "bridgePort"});
        s.insert({"strings_fr", "bridgePort"});
        s.insert({"strings_fr", "mapperGain"});
        // These three show the English "Safety Key Lost" unchanged. Arabic is not among them
        // because its English wording differs by a letter.
        for (std::string_view table : {"strings_es", "strings_zh_CN", "strings_zh_TW"}) {
            s.insert({table, "safetykeylose"});
        }
        // The adapter's name where the language writes it so; the service's own spelling.
        for (std::string_view table : {"strings_de", "strings_es", "strings_fr", "strings_it", "strings_ja",
                                       "strings_pt", "strings_ru"})
            s.insert({table, "bluetooth"});
        for (std::string_view table : {"strings_it", "strings_zh_CN", "strings_zh_TW"}) s.insert({table, "cloudName"});
        // The pause panel's and the login form's words that are the same in these languages.
        for (std::string_view table : {"strings_fr", "strings_it", "strings_pt"}) s.insert({table, "pauseMenu"});
        s.insert({"strings_de", "pauseStart"});
        s.insert({"strings_it", "loginPasswordLabel"});
        return s;
    }();
    return kept;
}

// The whole list is compared in order, so a new language has to be added here at its place, and
// English must stay first for english() to work.
TEST(I18nTables, TwelveTablesEnglishFirst) {
    std::vector<std::string_view> names;
    for (const auto* t : i18n::allTables()) names.push_back(t->name);
    EXPECT_EQ(names,
              (std::vector<std::string_view>{"strings", "strings_ar", "strings_de", "strings_es",
                                             "strings_fr", "strings_it", "strings_ja", "strings_ko",
                                             "strings_pt", "strings_ru", "strings_zh_CN", "strings_zh_TW"}));
}

TEST(I18nTables, EveryTableHoldsTheSameKeysInTheSameOrder) {
    const auto expected = expectedKeys();
    // Checks the list itself before any table is held to it, and stops the test if it is wrong. A
    // set drops repeated keys, so the next line fails when a key is listed twice.
    ASSERT_EQ(expected.size(), 114u + std::size(kAddedKeys));
    ASSERT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), expected.size());
    for (const auto* t : i18n::allTables()) {
        SCOPED_TRACE(std::string(t->name));
        std::vector<std::string> keys;
        for (const auto& e : t->entries) keys.emplace_back(e.key);
        EXPECT_EQ(keys, expected);
    }
}

TEST(I18nTables, TextsAreNonEmptyUtf8WithoutStrayBlanks) {
    for (const auto* t : i18n::allTables()) {
        for (const auto& e : t->entries) {
            // Names the table and the key, since a failure inside these two loops would otherwise
            // not say which text is meant.
            SCOPED_TRACE(std::string(t->name) + " " + std::string(e.key));
            EXPECT_FALSE(e.text.empty());
            EXPECT_TRUE(validUtf8(e.text)) << "not UTF-8";
            EXPECT_NE(e.text.front(), ' ');
            EXPECT_NE(e.text.back(), ' ');
        }
    }
}

TEST(I18nTables, EnglishTextsOthersCiteByKey) {
    // Pair is used here for key and text, not for table name and key as in the list of kept texts.
    const Pair cases[] = {
        {"DEV_Treadmill", "Treadmill"},
        {"calendar", "WORKOUT CALENDAR"},
        {"maps", "MAP"},
        {"pleaselogin", "Please login oVY account"},
        {"networkerror", "Network error!"},
        {"heart", "HR"},
        {"watt", "watt"},
        {"safetykeylose", "Safety Key Lost"},
        {"min", "min"},
        {"tabHeart", "HRC"},
        {"pro_0", "LONG SLOW DIST-1"},
        {"trea_16", "UPHILL WALK"},
        {"pro_14", "CARDIO Ride"},
        {"trea_14", "CARDIO RUN"},
        {"trea_hrc_constant", "Havrel Constant"},
        {"pro_hrc_interval", "Havrel Interval"},
        {"pro_cus_7", "User Program 4"},
    };
    for (const auto& [key, text] : cases) {
        SCOPED_TRACE(std::string(key));
        // A missing key gives nullopt, which never equals a text, so it fails here without a check
        // of its own.
        EXPECT_EQ(textOf(english(), key), text);
    }
}

// Works in both directions: a text that equals English without being listed fails as untranslated,
// and a listed one that has since been translated fails too. Whoever translates such a text must
// also remove its pair from keptEnglish.
TEST(I18nTables, OnlyTheAgreedTextsKeepTheEnglishWording) {
    const auto& kept = keptEnglish();
    for (const auto* t : i18n::allTables()) {
        // Compares addresses, which works because english() returns the very table that allTables
        // points to.
        if (t == &english()) continue;
        // Pairs the entries by index and not by key, which is only meaningful while the tables
        // share one key order. The second bound keeps a longer table from running past the end of
        // the English one.
        for (std::size_t i = 0; i < t->entries.size() && i < english().entries.size(); ++i) {
            const auto& entry = t->entries[i];
            const auto& en = english().entries[i];
            SCOPED_TRACE(std::string(t->name) + " " + std::string(entry.key));
            if (kept.count({t->name, entry.key})) {
                EXPECT_EQ(entry.text, en.text) << "should stay English";
            } else {
                EXPECT_NE(entry.text, en.text) << "left untranslated";
            }
        }
    }
}

// English has "Safety Key Lost". The one letter makes the Arabic table's text count as different,
// so it passes the comparison with English without being listed as kept.
TEST(I18nTables, ArabicKeepsItsOwnEnglishSafetyKeyText) {
    EXPECT_EQ(textOf(byName("strings_ar"), "safetykeylose"), "Safety Key Lose");
}

TEST(I18nTables, LoginPromptNamesTheServiceWithTheAgreedSpelling) {
    struct Case {
        std::string_view table;
        std::string_view contains;  // empty: names neither spelling
    };
    // Covers the eleven translated tables; the English prompt is checked word for word in
    // EnglishTextsOthersCiteByKey.
    const Case cases[] = {
        {"strings_ar", "OVY"},    {"strings_de", "OVY"},    {"strings_es", "OVY"}, {"strings_fr", "OVY"},
        {"strings_ja", "OVY"},    {"strings_ko", "OVY"},    {"strings_pt", "OVY"}, {"strings_it", "oVY"},
        {"strings_zh_CN", "oVY"}, {"strings_zh_TW", "oVY"}, {"strings_ru", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table));
        const auto text = textOf(byName(c.table), "pleaselogin").value_or("");
        // find respects case, so a text with "oVY" sets only lower. Checking both flags also
        // catches a text that uses the two spellings at once, and the Russian row expects neither.
        const bool upper = text.find("OVY") != std::string_view::npos;
        const bool lower = text.find("oVY") != std::string_view::npos;
        EXPECT_EQ(upper, c.contains == "OVY") << text;
        EXPECT_EQ(lower, c.contains == "oVY") << text;
    }
}

TEST(I18nLocale, ChoosesTheTableByLanguageAndChineseRegion) {
    struct Case {
        std::string_view locale;
        std::string_view table;
    };
    // The language code must be in lower case, so "DE_de" falls back to English, as do languages
    // without a table. Chinese gets the strings_zh_TW table only when the locale ends in "_TW":
    // "zh_Hant_TW" does, while "zh_HK", "zh_tw" and "zh_TW_x" get strings_zh_CN. "TW" without the
    // language before it counts for nothing.
    const Case cases[] = {
        {"de_AT", "strings_de"},
        {"de_DE", "strings_de"},
        {"pt_BR", "strings_pt"},
        {"ar_SA", "strings_ar"},
        {"es_MX", "strings_es"},
        {"fr_CA", "strings_fr"},
        {"it_IT", "strings_it"},
        {"ja_JP", "strings_ja"},
        {"ko_KR", "strings_ko"},
        {"ru_RU", "strings_ru"},
        {"zh_TW", "strings_zh_TW"},
        {"zh_Hant_TW", "strings_zh_TW"},
        {"zh_HK", "strings_zh_CN"},
        {"zh_CN", "strings_zh_CN"},
        {"zh_tw", "strings_zh_CN"},
        {"zh_TW_x", "strings_zh_CN"},
        {"zh", "strings_zh_CN"},
        {"en_US", "strings"},
        {"en_GB", "strings"},
        {"nl_NL", "strings"},
        {"sv", "strings"},
        {"DE_de", "strings"},
        {"Ja_JP", "strings"},
        {"d", "strings"},
        {"", "strings"},
        {"TW", "strings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale));
        EXPECT_EQ(i18n::tableForLocale(c.locale).name, c.table);
    }
}

TEST(I18nStrings, LoadLogsLocaleThenLanguageCode) {
    struct Case {
        std::string_view locale;
        std::vector<std::string> lines;
    };
    // The second line is the language code cut from the locale, not the table that was chosen:
    // "sv" is logged although its texts come from the English table. "zh_Hant_TW" is cut to "zh",
    // and a locale of one letter is logged whole.
    const Case cases[] = {
        {"de_AT", {"de_AT", "de"}},
        {"zh_Hant_TW", {"zh_Hant_TW", "zh"}},
        {"sv", {"sv", "sv"}},
        {"x", {"x", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale));
        // A new log for each row, so that takeNew returns the lines of this load alone.
        engine::Log log;
        i18n::Strings s;
        s.load(c.locale, log);
        EXPECT_EQ(log.takeNew(), c.lines);
    }
}

// A Strings object is usable before load is called, so a text asked for early comes out in English
// and not as nothing.
TEST(I18nStrings, EnglishBeforeLoad) {
    const i18n::Strings s;
    EXPECT_EQ(s.table().name, "strings");
    EXPECT_EQ(s.str("trea_14"), "CARDIO RUN");
}

// Program 14 has one number but two names, so the caller must choose the trea_ or pro_ key to suit
// the device; str only looks up the key it is given.
TEST(I18nStrings, ProgramFourteenDiffersByDevice) {
    engine::Log log;
    i18n::Strings s;
    s.load("en_US", log);
    EXPECT_EQ(s.str("trea_14"), "CARDIO RUN");
    EXPECT_EQ(s.str("pro_14"), "CARDIO Ride");
}

// str must return the chosen table's own text for every key, and nothing for keys no table holds.
TEST(I18nStrings, LooksUpEveryKeyInTheChosenTableOnly) {
    const char* locales[] = {"en_US", "ar_EG", "de_DE", "es_ES", "fr_FR", "it_IT",
                             "ja_JP", "ko_KR", "pt_PT", "ru_RU", "zh_CN", "zh_TW"};
    // Near misses that a loose lookup would accept: the start of a longer key, numbers one past
    // the last program, other letter case, a leading blank, and an English text in place of its
    // key.
    const char* unknown[] = {"addfavorite",   "",        "trea_17",   "pro_cus_8", "DEV_Unknow",
                             "dev_treadmill", "Setting", "Treadmill", " setting"};
    engine::Log log;
    i18n::Strings s;
    for (const char* locale : locales) {
        SCOPED_TRACE(locale);
        // The same object is loaded again for each locale, so a text left over from the previous
        // language would show up as a mismatch.
        s.load(locale, log);
        const auto& table = i18n::tableForLocale(locale);
        // Compares addresses: Strings has to point at the shared table that tableForLocale
        // returns, not at a copy.
        EXPECT_EQ(&s.table(), &table);
        for (const auto& e : table.entries) EXPECT_EQ(s.str(e.key), e.text) << e.key;
        for (const char* key : unknown) EXPECT_EQ(s.str(key), std::nullopt) << key;
    }
}

}  // namespace
