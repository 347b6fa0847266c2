// Route rides against the console simulator and the in-process map stand-in, as a user rides them:
// a route picked on the map or from the favourites, the level following the slope, the pictures
// following the rider, the end of the route, and favourite roads kept and deleted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>

#include "App.h"
#include "bridge/BridgeChoice.h"
#include "console/DemoBridge.h"
#include "engine/Widgets.h"
#include "maps/MapsService.h"
#include "plugins/tools.h"
#include "route/Route.h"
#include "scene/maps.h"
#include "standin/InProcessHttp.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBase = "http://127.0.0.1:8781";

fs::path freshFolder() {
    std::random_device rd;
    const fs::path p =
        fs::temp_directory_path() / ("trelvo-maps-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(p);
    return p;
}

// The in-process stand-in, with what a test needs to take from it: the elevation reply, downloads
// that fail, downloads that are held on their way.
class RigHttp final : public engine::Http {
  public:
    RigHttp(engine::Loop& loop, engine::Http& inner) : loop_(loop), inner_(inner) {}

    engine::HttpId get(const std::string& url, const engine::Headers& h, engine::HttpDone done,
                       engine::Redirects redirects = engine::Redirects::AnyWebHost) override {
        if (url.find("/elevation/") == std::string::npos || (!elevationBody && !failElevation))
            return inner_.get(url, h, std::move(done), redirects);
        engine::HttpReply r = failElevation ? engine::HttpReply{false, 0, {}, "refused"}
                                            : engine::HttpReply{true, 200, *elevationBody, {}};
        return later(std::move(r), std::move(done));
    }
    engine::HttpId post(const std::string& url, const engine::Headers& h, const std::string& body,
                        engine::HttpDone done,
                        engine::Redirects redirects = engine::Redirects::AnyWebHost) override {
        return inner_.post(url, h, body, std::move(done), redirects);
    }
    engine::HttpId download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                            engine::HttpDone done) override {
        timeouts.push_back(timeoutMs);
        if (failDownloads) return later({false, 0, {}, "timed out"}, std::move(done));
        const engine::HttpId id = inner_.download(url, path, timeoutMs, std::move(done));
        if (holdDownloads) {
            held.push_back(id);
            inner_.cancel(id);  // it never arrives; the test sees whether the app cancels it
        }
        return id;
    }
    void cancel(engine::HttpId id) override {
        cancelled.push_back(id);
        inner_.cancel(id);
    }

    std::optional<std::string> elevationBody;
    bool failElevation = false, failDownloads = false, holdDownloads = false;
    std::vector<engine::HttpId> held, cancelled;
    std::vector<std::int64_t> timeouts;

  private:
    engine::HttpId later(engine::HttpReply r, engine::HttpDone done) {
        const engine::HttpId id = 1'000'000 + next_++;
        loop_.after(20, [this, id, r = std::move(r), done = std::move(done)] {
            // Looked up when the answer falls due, so a cancel at any moment of the 20 ms still
            // suppresses the callback.
            if (std::find(cancelled.begin(), cancelled.end(), id) == cancelled.end()) done(r);
        });
        return id;
    }
    engine::Loop& loop_;
    engine::Http& inner_;
    engine::HttpId next_ = 1;
};

// Elevations for a 1.00 km route (samples 10 m apart): a rise of `first` metres per sample over the
// first half, `second` over the second.
std::string elevations(double first, double second) {
    std::string out = R"({"status":"OK","results":[)";
    double e = 100;
    for (int i = 0; i < 100; ++i) {
        // The comma goes before each sample but the first, which keeps the array valid JSON. The
        // explicit std::string makes the plus signs join text, as two plain literals could not be
        // added.
        out += (i ? "," : "") + std::string(R"({"elevation":)") + tools::numText(e) + "}";
        e += i < 50 ? first : second;
    }
    return out + "]}";
}

struct MapsRig {
    explicit MapsRig(sim::ConsoleConfig console = sim::ConsoleConfig::treadmill(), int isMetric = 1,
                     std::string dataDir = "", AppConfig config = {})
        : bridge(loop, std::move(console)),
          app(AppEnv{loop, clock, log, platform, bridge, std::move(dataDir), std::move(config), &http,
                     folder.string()}) {
        standIn.add(kBase, [this](const sim::StandInRequest& r) {
            const sim::MapsReply m = maps.handle(r.target);
            return sim::StandInReply{m.status, m.body, m.contentType};
        });
        app.start();
        loop.advance(1000);
        if (isMetric != 1) {
            app.db.saveSetting(1, isMetric, 0);
            app.state.setting.isMetric = isMetric;
        }
        bridge.onShowMap = [this] { ++mapShown; };
        bridge.connect();
        loop.advance(2000);
    }
    ~MapsRig() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void openMaps() {
        app.hooks.refreshBtnConnect = [] {};
        app.ui.gotoScene("scene.maps");
        loop.advance(1000);
    }
    // The user opens the map and picks a route there.
    void pickOnMap(const std::string& json) {
        tap("showMapBtn");
        ASSERT_EQ(mapShown, 1) << "the show-map button opens the native map";
        bridge.pickRoute(json);
        loop.advance(50);
    }
    // Started, then the polling held, so only the distances a test hands over move the ride.
    void startRide(bool polling = false) {
        tap("startBtn");
        loop.advance(4100);
        if (polling) return;
        app.state.isCanLoopAskBT = false;
        loop.advance(1500);
    }
    // A distance answer as the polling hands it over.
    void distance(int whole, int hundredths) {
        app.hooks.readDistance(
            tools::toArray("A1AA" + tools::int2hex(whole) + tools::int2hex(hundredths) + "00"));
        loop.advance(30);  // the stand-in answers 20 ms later
    }

    engine::Node* find(const std::string& name) { return app.stage.find(name); }
    // A node counts as shown only if it and all its ancestors are visible. Position and overlap
    // play no part: a node off the screen or under another one still counts.
    bool shown(const std::string& name) {
        const engine::Node* n = find(name);
        if (!n) return false;
        for (; n; n = n->parent())
            if (!n->visible()) return false;
        return true;
    }
    // Removes the spaces so that a readout can be compared whatever its letter spacing: \"2 . 41\"
    // reads as \"2.41\". A missing node yields a marker text that names it, which makes the
    // failure readable.
    std::string plain(const std::string& name) {
        const engine::Node* n = find(name);
        std::string t = n ? n->state().text : "<no " + name + ">";
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    }
    // Taps the stage at the node's place instead of calling the node's listener, so whatever lies
    // on top there gets the touch, as with a real finger.
    void tap(const std::string& name) {
        const engine::Node* n = find(name);
        ASSERT_NE(n, nullptr) << name;
        const auto p = engine::toContent(*n);
        app.stage.fingerTap(p.x, p.y);
    }
    // The name of the rider's running animation, which tells the heading: \"up\" for north,
    // \"right\" for east.
    std::string sequence() { return find("rider") ? find("rider")->state().sequence : "<no rider>"; }
    // Null while the favourites list is not on screen; the tests use that to see whether the
    // chooser is open.
    engine::List* roads() { return app.stage.widgets().get<engine::List>("ROADS_LIST"); }
    engine::Slider* slider(const char* name) { return app.stage.widgets().get<engine::Slider>(name); }
    // Lists everything in the rig's folder, so an empty result means that nothing at all was left
    // behind.
    std::vector<std::string> pictureFiles() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        return out;
    }

    // The order of the members matters: each one is built from those above it, and destruction
    // runs the other way. The app comes after everything it holds a reference to, so it goes
    // first.
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    sim::DemoBridge bridge;
    engine::RecordingPlatform platform;
    sim::MapsService maps;
    sim::InProcessHttp standIn{loop, 20};
    RigHttp http{loop, standIn};
    fs::path folder = freshFolder();
    App app;
    int mapShown = 0;
};

// North for 0.5 km, then east for 1 km; 1.00 km long by its distance value.
std::string cornerRoute(const char* metres = "1000") {
    const std::vector<route::Location> path{{47, 11}, {47.0045, 11}, {47.0045, 11.0132}};
    std::string json = route::routeJson(path);
    // The 8 is the length of the searched text, so the position is the first digit of the number.
    // Only the first value in the JSON is replaced, up to the comma after it.
    const auto at = json.find("\"value\":") + 8;
    json.replace(at, json.find(',', at) - at, metres);
    return json;
}

std::string demo(std::size_t i) {
    return route::routeJson(route::demoRoutes()[i].points);
}

TEST(MapsRide, PickingARouteOnTheMapLoadsIt) {
    MapsRig rig;
    rig.openMaps();
    EXPECT_EQ(rig.plain("title"), "MAP");
    EXPECT_TRUE(rig.shown("mapChooserBackdrop")) << "the chooser covers the start panel";
    EXPECT_FALSE(rig.shown("startBtn")) << "nothing to start before a route is chosen";
    EXPECT_TRUE(rig.roads());
    EXPECT_TRUE(rig.log.contains(
        "No mapKey configured: map requests go to the map stand-in at http://127.0.0.1:8781"));

    rig.pickOnMap(demo(2));
    EXPECT_FALSE(rig.find("mapChooser")) << "the chooser is gone once a route is loaded";
    EXPECT_FALSE(rig.roads());
    EXPECT_TRUE(rig.shown("startBtn"));
    EXPECT_TRUE(rig.shown("addRoadBtn")) << "a route from the map can be kept as a favourite";
    EXPECT_TRUE(rig.app.stage.widgets().find("ROAD_NAME_FIELD")->visible());
    EXPECT_EQ(rig.plain("sumdistance"), "2.41") << "the route's length below the distance";
    EXPECT_EQ(rig.maps.count("elevation"), 1u);
    ASSERT_EQ(rig.maps.count("staticmap"), 1u) << "the overview picture";
    EXPECT_NE(rig.maps.lastQuery("staticmap").find("size=568x280&maptype=hybrid&scale=2"), std::string::npos);
    rig.loop.advance(100);
    EXPECT_TRUE(rig.find("mapPicture")) << "the overview is shown in the map layer";
    EXPECT_EQ(rig.find("mapPicture")->parent()->name(), "mapLayer");
}

TEST(MapsRide, LevelFollowsTheSlopeWithinTheConsolesRange) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
        const char* slider;  // the one the route drives, out of reach
        bool incline;
    };
    const Case cases[] = {
        {"treadmill", sim::ConsoleConfig::treadmill(), "SLIDER_INCLINE", true},
        {"bike", sim::ConsoleConfig::bike(), "SLIDER_INCLINE", true},
        {"elliptical", sim::ConsoleConfig::elliptical(), "SLIDER_RESISTANCE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapsRig rig(c.console);
        rig.openMaps();
        auto& s = rig.app.state;
        EXPECT_GT(rig.slider(c.slider)->y(), s.screenH) << "the driven slider is moved off the screen";
        rig.pickOnMap(demo(0));
        rig.startRide();
        const double lo = c.incline ? s.minIncline : s.minResistance,
                     hi = c.incline ? s.maxIncline : s.maxResistance;
        const auto heights = route::parseElevations(
            rig.maps.handle(route::elevationUrl("", *route::parseRoute(demo(0)))).body);
        ASSERT_TRUE(heights);
        const auto profile = route::slopeProfile(*heights, route::sampleStep(3.89));
        for (int hundredths = 1; hundredths < 380; hundredths += 37) {
            rig.distance(hundredths / 100, hundredths % 100);
            const double want =
                std::clamp<double>(route::levelAt(profile, hundredths / 100.0, 0.0389), lo, hi);
            EXPECT_EQ(c.incline ? s.cmdIncline : s.cmdResistance, want) << hundredths;
            EXPECT_EQ(rig.slider(c.slider)->value(), want) << hundredths;
        }
    }
}

TEST(MapsRide, TheLevelReachesTheConsole) {
    struct Case {
        const char* name;
        sim::ConsoleConfig console;
    };
    const Case cases[] = {{"treadmill", sim::ConsoleConfig::treadmill()},
                          {"bike", sim::ConsoleConfig::bike()},
                          {"elliptical", sim::ConsoleConfig::elliptical()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapsRig rig(c.console);
        // Climbs of 3 and 8 degrees by turns, every 117 m.
        std::string heights = R"({"results":[)";
        double e = 500;
        for (int i = 0; i < 100; ++i, e += (i / 3) % 2 ? 6 : 2)
            heights += (i ? "," : "") + std::string(R"({"elevation":)") + tools::numText(e) + "}";
        rig.http.elevationBody = heights + "]}";
        rig.openMaps();
        rig.pickOnMap(demo(0));
        rig.startRide(true);
        rig.tap("background");
        rig.app.stage.widgets().slide("SLIDER_SPEED", 16);
        auto& s = rig.app.state;
        auto& console = rig.bridge.console();
        std::set<double> levels;
        int same = 0, samples = 0;
        for (int second = 0; second < 120; ++second) {
            rig.loop.advance(1000);
            const double level = c.name == std::string("elliptical") ? s.cmdResistance : s.cmdIncline;
            // A bike's incline channel is its resistance level.
            const int onConsole =
                c.name == std::string("treadmill") ? console.incline() : console.resistance();
            levels.insert(level);
            same += onConsole == level;
            ++samples;
        }
        EXPECT_GT(s.distance.value_or(0), 0.1) << "the ride moved on";
        EXPECT_GE(levels.size(), 2u) << "the level changed with the slope, " << s.distance.value_or(0)
                                     << " km in";
        EXPECT_GE(same * 10, samples * 8)
            << "the console runs at the app's level: " << same << " of " << samples;
    }
}

TEST(MapsRide, TheConsolesRangeLimitsTheLevel) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;  // none: the elevation request fails
        double early, late;                // the incline at 0.10 km and at 0.70 km
    };
    // Samples lie 10 m apart. A rise of 4 m is 21.8 degrees and is held at 15; a fall of 0.5 m is
    // -2.9 degrees and is held at 0. Rises of 1 m and 0.5 m are 5.7 and 2.9 degrees and give 5 and
    // 2, so the angle is rounded down to whole degrees.
    const Case cases[] = {
        {"a 21 degree climb, then -3 degrees", elevations(4, -0.5), 15, 0},
        {"gentle", elevations(1, 0.5), 5, 2},
        {"no elevation reply", std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapsRig rig;
        rig.http.elevationBody = c.reply;
        rig.http.failElevation = !c.reply;
        rig.openMaps();
        auto& s = rig.app.state;
        // The range is set by hand before the route is picked, so the expected numbers don't hang
        // on the simulated treadmill's own limits.
        s.minIncline = 0;
        s.maxIncline = 15;
        rig.pickOnMap(cornerRoute());
        rig.startRide();
        rig.distance(0, 10);
        EXPECT_EQ(s.cmdIncline, c.early);
        EXPECT_EQ(rig.plain("cmdIncline"), tools::numText(c.early));
        rig.distance(0, 70);
        EXPECT_EQ(s.cmdIncline, c.late);
        // Holds both ways: the error is logged when the elevation request fails, and not logged
        // when it succeeds.
        EXPECT_EQ(rig.log.contains("Network error!"), !c.reply);
    }
}

TEST(MapsRide, EqualReadoutTextsChangeNothingAndTheRouteLengthEndsTheRide) {
    MapsRig rig;
    rig.openMaps();
    rig.pickOnMap(cornerRoute());
    rig.startRide();
    rig.distance(0, 40);
    const auto pictures = rig.maps.count("staticmap");
    const double level = rig.app.state.cmdIncline;
    EXPECT_EQ(rig.sequence(), "up") << "riding north";
    rig.distance(0, 40);
    EXPECT_EQ(rig.maps.count("staticmap"), pictures) << "the same readout text asks for no picture";
    EXPECT_EQ(rig.app.state.cmdIncline, level);

    rig.distance(0, 99);
    EXPECT_FALSE(rig.find("endText"));
    EXPECT_EQ(rig.sequence(), "right") << "riding east after the corner";
    rig.distance(1, 0);
    ASSERT_TRUE(rig.find("endText")) << "a progress equal to the route length ends the ride";
    EXPECT_EQ(rig.find("endText")->state().text, "E N D");
    EXPECT_TRUE(rig.app.state.isEnd);
    EXPECT_EQ(rig.plain("distance"), "1") << "the readout shows the route's length";
    rig.loop.advance(1000);
    const auto& frames = rig.bridge.console().framesReceived();
    EXPECT_NE(std::find(frames.end() - 6, frames.end(), "E200000000"), frames.end())
        << "the console is stopped";

    const auto after = rig.maps.count("staticmap") + rig.maps.count("streetview");
    rig.distance(1, 50);
    rig.tap("streetSwitch");
    rig.loop.advance(100);
    EXPECT_EQ(rig.maps.count("staticmap") + rig.maps.count("streetview"), after)
        << "an ended ride asks for no pictures";
    EXPECT_EQ(rig.plain("distance"), "1") << "no answer is applied after the end";
}

TEST(MapsRide, EndedRideStillTurnsTheRider) {
    MapsRig rig;
    rig.openMaps();
    // 0.40 km long: the ride ends while still heading north.
    rig.pickOnMap(cornerRoute("400"));
    rig.startRide();
    rig.distance(0, 30);
    EXPECT_EQ(rig.sequence(), "up");
    rig.distance(0, 40);
    ASSERT_TRUE(rig.app.state.isEnd);
    rig.app.state.distance = 1.2;  // as if the console went on: the rider is east of the corner now
    const auto before = rig.maps.total();
    rig.tap("streetSwitch");
    EXPECT_EQ(rig.sequence(), "right") << "the rider turns";
    EXPECT_EQ(rig.maps.total(), before) << "but no picture is asked for";
}

TEST(MapsRide, ImperialProgressAndLength) {
    MapsRig rig(sim::ConsoleConfig::treadmill(), 2);
    rig.openMaps();
    // 4235 m is shown as 4.24 km, while the drawn path is still about 1.5 km. The distances below
    // are therefore judged against the length value and the heading against the path.
    std::string json = cornerRoute("4235");
    rig.pickOnMap(json);
    EXPECT_EQ(rig.plain("sumdistance"), "2.63") << "4.24 km shown in miles";
    rig.startRide();
    rig.distance(1, 0);
    EXPECT_FALSE(rig.app.state.isEnd);
    // 1.00 mile is 1.609344 km: past the corner of the 1.5 km path, short of the route's 4.24 km.
    EXPECT_EQ(rig.sequence(), "right");
    rig.distance(2, 63);
    EXPECT_FALSE(rig.app.state.isEnd) << "2.63 miles are 4.2326 km, short of 4.24";
    rig.distance(2, 64);
    EXPECT_TRUE(rig.app.state.isEnd) << "2.64 miles are 4.2487 km";
    // The readout jumps to the length, 2.63, and doesn't keep the 2.64 that ended the ride.
    EXPECT_EQ(rig.plain("distance"), "2.63") << "the route's length in miles";
}

TEST(MapsRide, StreetViewSwitchAndDownloads) {
    MapsRig rig;
    rig.openMaps();
    rig.pickOnMap(cornerRoute());
    rig.startRide();
    rig.loop.advance(100);
    EXPECT_TRUE(rig.find("mapPicture"));
    EXPECT_FALSE(rig.shown("streetLayer"));
    EXPECT_TRUE(rig.find("streetSwitch")->state().greyscale) << "grey in map mode";

    rig.tap("streetSwitch");
    EXPECT_TRUE(rig.shown("streetLayer"));
    EXPECT_FALSE(rig.find("streetSwitch")->state().greyscale);
    EXPECT_FALSE(rig.shown("controllerGroup")) << "touching the switch never opens the slider panel";
    rig.loop.advance(100);
    ASSERT_EQ(rig.maps.count("streetview"), 1u) << "street mode refreshes at once";
    EXPECT_NE(rig.maps.lastQuery("streetview").find("size=600x400&scale=2&location="), std::string::npos);
    ASSERT_TRUE(rig.find("streetPicture"));
    const std::string file = rig.find("streetPicture")->state().path;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(maps::isPictureName(fs::path(file).filename().string())) << file;

    rig.distance(0, 10);
    rig.distance(0, 20);
    rig.loop.advance(100);
    const auto files = rig.pictureFiles();
    EXPECT_LE(files.size(), 3u) << "earlier pictures are deleted at each refresh";

    rig.tap("streetSwitch");
    EXPECT_FALSE(rig.shown("streetLayer")) << "map mode uncovers the map";
    EXPECT_TRUE(rig.find("streetSwitch")->state().greyscale);
}

TEST(MapsRide, FailedDownloadKeepsThePictureAndLeavingCancelsThePending) {
    MapsRig rig;
    rig.openMaps();
    rig.pickOnMap(cornerRoute());
    rig.startRide();
    rig.loop.advance(100);
    ASSERT_TRUE(rig.find("mapPicture"));
    const std::string overview = rig.find("mapPicture")->state().path;
    rig.http.failDownloads = true;
    rig.distance(0, 10);
    rig.loop.advance(100);
    EXPECT_TRUE(rig.log.contains("Network error - download failed"));
    ASSERT_TRUE(rig.find("mapPicture"));
    EXPECT_EQ(rig.find("mapPicture")->state().path, overview) << "the layer keeps its picture";
    EXPECT_TRUE(fs::exists(overview)) << "the picture shown is not deleted under it";
    for (auto t : rig.http.timeouts) EXPECT_EQ(t, 1000);

    rig.http.failDownloads = false;
    rig.http.holdDownloads = true;
    rig.distance(0, 20);
    rig.distance(0, 30);
    ASSERT_EQ(rig.http.held.size(), 2u);
    rig.tap("backBtn");
    rig.loop.advance(3000);
    EXPECT_EQ(rig.app.composer.currentKey(), "scene.menu");
    for (auto id : rig.http.held)
        EXPECT_NE(std::find(rig.http.cancelled.begin(), rig.http.cancelled.end(), id),
                  rig.http.cancelled.end())
            << "pending downloads are cancelled when the screen goes";
    EXPECT_TRUE(rig.pictureFiles().empty()) << "the ride's pictures are cleaned up";
}

TEST(MapsRide, FavouriteRoads) {
    // Lives outside both rigs, so the second app opens the database the first one wrote. The
    // braces end the first rig before the second starts.
    const fs::path data = freshFolder();
    {
        MapsRig rig(sim::ConsoleConfig::treadmill(), 1, data.string());
        rig.openMaps();
        EXPECT_EQ(rig.roads()->size(), 0u);
        rig.pickOnMap(demo(1));
        auto& w = rig.app.stage.widgets();
        w.focus("ROAD_NAME_FIELD");
        // The apostrophe and the double quotes would break a database statement or JSON text put
        // together without escaping.
        w.type("ROAD_NAME_FIELD", "Lake's \"edge\"");
        rig.tap("addRoadBtn");
        ASSERT_TRUE(w.find("ADD_ROAD_SUCCESS_ALERT"));
        const auto* alert = w.get<engine::Window>("ADD_ROAD_SUCCESS_ALERT");
        EXPECT_EQ(alert->title(), "Success");
        EXPECT_EQ(alert->text(), "The road was added to your favourites.");
        EXPECT_FALSE(rig.app.state.canTouch);
        EXPECT_FALSE(w.find("ROAD_NAME_FIELD")) << "a road is kept once";
        EXPECT_FALSE(rig.find("addRoadBtn"));
        w.pressButton("ADD_ROAD_SUCCESS_ALERT", 1);
        EXPECT_TRUE(rig.app.state.canTouch);
        // Put straight into the database as a second, later road, which the order check in the
        // next rig needs.
        rig.app.db.insertMapRoad(demo(0), "Second");
        rig.tap("backBtn");
        rig.loop.advance(2000);
    }
    {
        MapsRig rig(sim::ConsoleConfig::treadmill(), 1, data.string());
        rig.openMaps();
        auto* list = rig.roads();
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ(list->row(1).desc.text, "Second") << "newest first";
        EXPECT_EQ(list->row(2).desc.text, "Lake's \"edge\"") << "the name exactly as typed";
        // The route JSON must come back byte for byte, since it is what gets loaded when the row
        // is chosen.
        EXPECT_EQ(list->row(2).desc.data, demo(1));

        auto& w = rig.app.stage.widgets();
        w.edit("ROADS_LIST", true);
        EXPECT_TRUE(w.deleteRow("ROADS_LIST", 1));
        EXPECT_EQ(list->size(), 1u);
        EXPECT_EQ(rig.app.db.mapRoads().size(), 1u) << "deleting a row deletes the road";

        w.edit("ROADS_LIST", false);
        // Rows count from 1. With \"Second\" deleted, row 1 is now the road named by the user,
        // hence the 4.07 below. The list closes on this choice, so the pointer to it must not be
        // used afterwards.
        EXPECT_TRUE(w.chooseRow("ROADS_LIST", 1));
        rig.loop.advance(50);
        EXPECT_FALSE(rig.roads()) << "choosing a road loads it and closes the list";
        EXPECT_EQ(rig.plain("sumdistance"), "4.07");
        // Either outcome will do: the field may be absent or merely hidden.
        EXPECT_FALSE(w.find("ROAD_NAME_FIELD") && w.find("ROAD_NAME_FIELD")->visible())
            << "a favourite cannot be kept twice";
        EXPECT_FALSE(rig.shown("addRoadBtn"));
        rig.startRide();
        EXPECT_TRUE(rig.app.state.isStart) << "the favourite is ridden";
    }
    std::error_code ec;
    fs::remove_all(data, ec);
}

TEST(MapsRide, RouteDataThatCannotBeUsed) {
    for (const char* bad : {"{not json", R"({"routes":[]})"}) {
        SCOPED_TRACE(bad);
        MapsRig rig;
        rig.openMaps();
        rig.log.clear();
        rig.pickOnMap(bad);
        EXPECT_FALSE(rig.find("mapChooser")) << "the chooser goes either way";
        EXPECT_TRUE(rig.shown("startBtn"));
        EXPECT_FALSE(rig.find("sumdistance"));
        EXPECT_EQ(rig.maps.total(), 0u) << "nothing is requested";
        const auto& lines = rig.log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("Decode failed at ", 0) == 0 || l.rfind("Route data lacks ", 0) == 0;
        }));
        EXPECT_FALSE(rig.shown("addRoadBtn")) << "nothing to keep";
        rig.startRide();
        rig.distance(0, 0);
        EXPECT_TRUE(rig.app.state.isEnd) << "a ride of length 0 ends at its first distance";
    }
}

// A loop: start and end a few metres apart, the hills all along the road between.
std::string loopRoute() {
    std::vector<route::Location> path;
    for (int i = 0; i <= 60; ++i) {
        const double a = i * 2 * M_PI / 60;
        path.push_back(
            {47.26 + 0.012 * std::sin(a), 11.34 + 0.018 * (1 - std::cos(a)) + (i == 60 ? 0.00005 : 0)});
    }
    return route::routeJson(path);
}

TEST(MapsRide, ALoopOnTheBikeRidesItsHillsFromItsLowestLevelOn) {
    MapsRig rig(sim::ConsoleConfig::bike());
    rig.openMaps();
    rig.pickOnMap(loopRoute());
    auto& console = rig.bridge.console();
    EXPECT_NE(rig.maps.lastQuery("elevation").find("path=enc%3A"), std::string::npos)
        << "the heights are asked along the road: " << rig.maps.lastQuery("elevation");
    rig.startRide(true);
    std::set<int> levels;
    for (int second = 0; second < 900; ++second) {
        rig.loop.advance(1000);
        levels.insert(console.resistance());
    }
    EXPECT_GT(rig.app.state.distance.value_or(0), 3) << "the ride went a good part of the way round";
    EXPECT_GE(levels.size(), 3u) << "the level climbs and falls with the loop's hills, " << levels.size()
                                 << " levels";
    const auto& frames = console.framesReceived();
    const auto push = std::find_if(frames.begin(), frames.end(),
                                   [](const std::string& f) { return f.rfind("D2", 0) == 0; });
    ASSERT_NE(push, frames.end());
    EXPECT_GE(std::stoi(push->substr(2, 2), nullptr, 16), rig.app.state.minIncline)
        << "the first push is never below the bike's lowest level: " << *push;
}

TEST(MapsRide, ALongRideEndsAtItsLengthPastTheConsolesOneByteKilometres) {
    sim::ConsoleConfig treadmill = sim::ConsoleConfig::treadmill();
    treadmill.recordFrames = false;
    treadmill.answerDelayMs = 150;  // the same ride in fewer answers
    MapsRig rig(treadmill);
    rig.http.failDownloads = true;  // fifteen hours of pictures are not the point here
    rig.openMaps();
    // 300 km northwards, by the road's own distance value.
    rig.pickOnMap(cornerRoute("300000"));
    ASSERT_EQ(rig.plain("sumdistance"), "300");
    rig.startRide(true);
    rig.tap("background");
    rig.app.stage.widgets().slide("SLIDER_SPEED", 20);
    auto& s = rig.app.state;
    double beyond = 0;
    std::int64_t ms = 0;
    // Finer near the end: a moment after it the ride's summary takes the screen's place.
    for (std::int64_t step = 60'000; ms < 17 * 3600'000LL && !s.isEnd; ms += step) {
        step = s.distance.value_or(0) > 299 ? 1000 : 60'000;
        rig.loop.advance(step);
        if (s.distance.value_or(0) > 256) beyond = std::max(beyond, rig.bridge.console().readings().distance);
    }
    ASSERT_TRUE(rig.find("endText")) << "the ride ends; it stood at " << s.distance.value_or(0) << " km";
    EXPECT_EQ(rig.find("endText")->state().text, "E N D");
    EXPECT_GT(beyond, 256) << "the console itself went past its reading's last kilometre";
    EXPECT_EQ(rig.plain("distance"), "300");
    EXPECT_NEAR(ms / 3600'000.0, 15, 0.25) << "300 km at 20 km/h";
}

TEST(MapsRide, FavouriteRoadsAreEditedWithTheirButton) {
    MapsRig rig;
    rig.app.db.insertMapRoad(demo(0), "First");
    rig.app.db.insertMapRoad(demo(1), "Second");
    rig.openMaps();
    auto& w = rig.app.stage.widgets();
    EXPECT_FALSE(rig.shown("noRoadsText"));
    ASSERT_TRUE(w.find("EDIT_ROADS_BTN") && w.find("EDIT_ROADS_BTN")->visible()) << "the list can be edited";
    EXPECT_FALSE(w.deleteRow("ROADS_LIST", 1)) << "not before editing";
    w.press("EDIT_ROADS_BTN");
    w.release("EDIT_ROADS_BTN");
    EXPECT_TRUE(rig.roads()->editing());
    EXPECT_TRUE(w.deleteRow("ROADS_LIST", 1));
    EXPECT_TRUE(w.deleteRow("ROADS_LIST", 1));
    EXPECT_TRUE(rig.app.db.mapRoads().empty());
    EXPECT_TRUE(rig.shown("noRoadsText")) << "the empty list says what it is for";
    EXPECT_EQ(rig.find("noRoadsText")->state().text, rig.app.strings.str("noroads").value());
    EXPECT_FALSE(w.find("EDIT_ROADS_BTN")->visible());
}

TEST(MapsRide, TheMapKeyGoesWithTheElevationRequestAndNeverToTheLog) {
    const std::string key = "AIzaTestKey-0123456789abcdefghijklmnopq";
    MapsRig rig(sim::ConsoleConfig::treadmill(), 1, "", AppConfig{.mapKey = key, .mapsBase = kBase});
    std::vector<std::string> asked;
    rig.standIn.add(kBase, [&](const sim::StandInRequest& r) {
        asked.push_back(r.target);
        const sim::MapsReply m = rig.maps.handle(r.target);
        return sim::StandInReply{m.status, m.body, m.contentType};
    });
    rig.openMaps();
    rig.pickOnMap(demo(2));
    rig.loop.advance(100);
    ASSERT_FALSE(asked.empty());
    for (const auto& target : asked)
        EXPECT_NE(target.find("&key=" + *tools::urlEncode(key)), std::string::npos) << target;
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(),
                            [](const std::string& t) { return t.find("/elevation/") != std::string::npos; }));
    for (const auto& line : rig.log.lines()) EXPECT_EQ(line.find(key), std::string::npos) << line;
    EXPECT_EQ(rig.maps.lastQuery("elevation").find(key), std::string::npos) << "the stand-in keeps no key";
}

}  // namespace

TEST(MapsRide, TheRoutesHeightsShowTheRidersPlaceOnThem) {
    MapsRig rig(sim::ConsoleConfig::bike());
    rig.openMaps();
    rig.pickOnMap(demo(2));
    EXPECT_TRUE(rig.shown("routeProfile")) << "the heights, once the elevation reply is in";
    const auto* line = dynamic_cast<const engine::Polyline*>(rig.find("routeProfileLine"));
    ASSERT_NE(line, nullptr);
    const auto heights =
        route::parseElevations(rig.maps.handle(route::elevationUrl("", *route::parseRoute(demo(2)))).body);
    ASSERT_TRUE(heights);
    // The drawn line's highest point is the route's highest sample, its lowest the lowest.
    const auto [low, high] = std::minmax_element(heights->begin(), heights->end());
    const std::size_t top = static_cast<std::size_t>(high - heights->begin());
    float topY = 1e9, topX = 0;
    for (const auto& p : line->points())
        if (p.y < topY) topY = p.y, topX = p.x;
    EXPECT_NEAR(topX / line->state().width,
                static_cast<double>(top) / static_cast<double>(heights->size() - 1), 0.02)
        << "the summit where the route has it";
    EXPECT_LT(*low, *high);

    rig.startRide();
    const auto* dot = rig.find("routeProfileDot");
    ASSERT_NE(dot, nullptr);
    const double startX = dot->x();
    EXPECT_NEAR(startX, line->state().x, 0.5) << "at the start of the road";
    rig.distance(1, 20);  // half of its 2.41 km
    EXPECT_NEAR(dot->x() - line->state().x, line->state().width * 1.2 / 2.41, 2) << "half way along";
    rig.distance(2, 41);
    EXPECT_NEAR(dot->x(), line->state().x + line->state().width, 0.5) << "at its end";
}

namespace {

struct SteepRide {
    std::vector<std::string> pushes;          // the incline set-point frames, in order
    std::vector<std::vector<int>> perSecond;  // the inclines they set, second by second
};

// A treadmill at 16 km/h over a road that climbs hard, then falls: its incline set-points from the
// start on.
SteepRide rideSteep(const std::optional<bridge::BridgeChoice>& choice) {
    MapsRig rig;
    if (choice) bridge::saveBridgeChoice(rig.app.db, *choice);
    rig.http.elevationBody = elevations(4, -0.5);
    rig.openMaps();
    rig.pickOnMap(cornerRoute());
    SteepRide out;
    const auto& frames = rig.bridge.console().framesReceived();
    std::size_t seen = frames.size();
    rig.tap("startBtn");
    for (int second = 0; second < 240 && !rig.app.state.isEnd; ++second) {
        if (second == 5) {  // past the count-in
            rig.tap("background");
            rig.app.stage.widgets().slide("SLIDER_SPEED", 16);
        }
        rig.loop.advance(1000);
        std::vector<int> now;
        for (; seen < frames.size(); ++seen) {
            if (frames[seen].rfind("D2", 0) != 0) continue;
            out.pushes.push_back(frames[seen]);
            now.push_back(std::stoi(frames[seen].substr(2, 2), nullptr, 16));
        }
        out.perSecond.push_back(now);
    }
    EXPECT_TRUE(rig.app.state.isEnd) << "the ride reaches the road's end";
    return out;
}

}  // namespace

TEST(MapsRide, TheInclineMapperSmoothsARouteOnlyWhenTurnedOn) {
    const SteepRide today = rideSteep(std::nullopt);
    int biggestStep = 0, previous = 0;
    for (const auto& second : today.perSecond)
        for (int v : second) biggestStep = std::max(biggestStep, std::abs(v - std::exchange(previous, v)));
    ASSERT_GE(biggestStep, 5) << "the road's climb reaches the console in one jump without the mapper";

    bridge::BridgeChoice off;
    off.mapper.gain = 2;  // settings that would show, were the mapper used
    off.mapper.maxChangePerSecond = 1;
    EXPECT_EQ(rideSteep(off).pushes, today.pushes) << "off, a ride sends exactly what it sent before";

    struct Case {
        double limit;
        int smoothing;
    };
    for (const Case c : {Case{1, 3}, Case{2, 1}}) {
        SCOPED_TRACE(c.limit);
        bridge::BridgeChoice on;
        on.mapperOnRoutes = true;
        on.mapper.maxChangePerSecond = c.limit;
        on.mapper.smoothingSeconds = c.smoothing;
        const SteepRide smooth = rideSteep(on);
        int top = 0, last = 0;
        for (std::size_t s = 0; s < smooth.perSecond.size(); ++s) {
            const int before = last;
            for (int v : smooth.perSecond[s]) last = v;
            EXPECT_LE(std::abs(last - before), c.limit) << "second " << s;
            for (int v : smooth.perSecond[s]) EXPECT_LE(std::abs(v - before), c.limit) << "second " << s;
            top = std::max(top, last);
        }
        EXPECT_EQ(top, 15) << "the climb is still followed to the console's top";
        EXPECT_EQ(last, 0) << "and down again where the road falls";
    }
}
