// The route screen: its hooks, loading a route (the chooser is in mapsChooser.cpp), the elevation
// profile driving the level, the progress to "E N D", and the map and street pictures with the rider.

#include "scene/maps.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "bridge/BridgeChoice.h"
#include "bridge/SlopeFollower.h"
#include "device/DeviceTraits.h"
#include "engine/Chart.h"
#include "engine/Widgets.h"
#include "plugins/frames.h"
#include "plugins/tools.h"
#include "route/Path.h"
#include "route/Route.h"
#include "scene/ScreenServices.h"
#include "scene/mapsChooser.h"

namespace fs = std::filesystem;

namespace maps {

Services ServiceChoice::choose(ScreenServices& app) {
    const AppConfig& c = app.config;
    auto& http = app.http;
    std::string folder = app.tempDir;
    if (folder.empty()) {
        folder = app.dataDir.empty() ? (fs::temp_directory_path() / "trelvo-pictures").string()
                                     : (fs::path(app.dataDir) / "pictures").string();
    }
    std::string base = c.mapsBase;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!c.mapKey.empty()) return {http, base, c.mapKey, folder};
    const bool loopback = tools::starts(base, "http://127.0.0.1:") ||
                          tools::starts(base, "http://127.0.0.1/") ||
                          tools::starts(base, "http://localhost:");
    if (!loopback) base = kStandIn;
    if (!told_) app.log.write("No mapKey configured: map requests go to the map stand-in at " + base);
    told_ = true;
    return {http, base, {}, folder};
}

// cleanPictures deletes what this accepts, so the whole name is tested: "12mapTemp.jpg" passes,
// "my12mapTemp.jpg" does not.
bool isPictureName(std::string_view name) {
    for (std::string_view tail : {std::string_view("mapTemp.jpg"), std::string_view("streetTemp.jpg")}) {
        // A name no longer than the tail is refused, because all_of below is true for an empty
        // stamp and a bare "mapTemp.jpg" would pass.
        if (name.size() <= tail.size() || name.substr(name.size() - tail.size()) != tail) continue;
        const auto stamp = name.substr(0, name.size() - tail.size());
        return std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

}  // namespace maps

namespace {

constexpr std::int64_t kDownloadMs = 1000;
// The console counts whole kilometres (or miles) in one byte: it stops at 255.99.
constexpr double kConsoleCeiling = 255.99;

enum class Layer { map, street };

// One visit's ride, shared with the replies and timers it is waiting for.
struct Ride {
    route::Route route;
    route::PicturePath pictures;
    std::vector<int> profile;
    std::vector<double> heights;  // metres, one per step along the route
    double step = 1;              // km between elevation samples; 1 until the reply is in
    bool ended = false;
    bool street = false;  // the street-view switch's `show`
    // The ride's own distance in the dashboard's unit, kept across the console's one-byte wrap, and
    // the console's last reading with its time.
    double ridden = 0, lastReading = -1;
    std::int64_t lastReadingMs = 0;

    engine::Group *view = nullptr, *mapLayer = nullptr, *riderLayer = nullptr, *streetLayer = nullptr,
                  *controlsLayer = nullptr;
    engine::Image* streetSwitch = nullptr;
    engine::Sprite* rider = nullptr;
    engine::LedText* sumdistance = nullptr;
    engine::Group* heightsView = nullptr;  // the route's heights with the rider's place on them
    engine::Polyline* profileLine = nullptr;
    engine::Circle* profileDot = nullptr;
    engine::Range profileRange;

    engine::HttpId elevation = 0;
    std::vector<engine::HttpId> pending;  // picture downloads still on their way
    std::int64_t lastStamp = 0;
    std::string shown[2];                             // the picture file each layer shows
    std::unique_ptr<bridge::SlopeFollower> follower;  // the incline mapper, when turned on for rides
};

class MapsScene final : public engine::Scene {
  public:
    MapsScene(ScreenServices& app, maps::Services services) : app_(app), services_(std::move(services)) {}
    ~MapsScene() override { ride_->follower.reset(); }

    void create(engine::Group& view) override;
    void show(engine::ScenePhase phase) override { app_.ui.discardOthersWhenShown(phase); }
    void hide(engine::ScenePhase phase) override { app_.ui.discardOthersWhenHidden(phase); }
    void destroy() override;

  private:
    void buildLayers();
    void setMapData(const std::string& json);
    void loadRoute(const std::string& json);
    void requestElevations();
    void showRouteLength();
    void buildProfile();
    void moveProfileDot();
    double ownDistance(double reading);
    void sendStartCommand();
    void readDistance(const ByteList& bytes);
    void showEnd();
    void setLevel(int level);
    void followSlope(int level);
    void makeFollower();
    void showNewMapImg();
    void download(Layer layer, const std::string& url);
    void showPicture(Layer layer, const std::string& file);
    void cleanPictures();
    void toggleStreet();
    double progress() const;
    route::RoadIndex riderIndex() const;
    std::optional<RoutePoint> routePoint() const;

    ScreenServices& app_;
    maps::Services services_;
    std::shared_ptr<Ride> ride_ = std::make_shared<Ride>();
    std::unique_ptr<MapsChooser> chooser_;
};

void MapsScene::create(engine::Group& view) {
    auto& s = app_.state;
    ride_ = std::make_shared<Ride>();
    ride_->view = &view;
    s.distance = 0;
    ProgramMode mode;
    mode.start = [this] { sendStartCommand(); };
    mode.startAfterBuild = true;
    mode.setMapData = [this](const std::string& json) { setMapData(json); };
    mode.readDistance = [this](const ByteList& b) { readDistance(b); };
    mode.routePoint = [this] { return routePoint(); };
    mode.end = {EndsWhen::routeLengthReached, [this] { showEnd(); }};
    app_.play.createPlayUI("maps", view, std::move(mode));

    auto& ui = app_.play.ui;
    for (engine::Image* b : {ui.gobackBtn, ui.startBtn, ui.restartBtn}) {
        b->setY(s.screenH * 0.72);
        b->setVisible(false);
    }
    buildLayers();
    chooser_ = std::make_unique<MapsChooser>(
        MapsChooser::Deps{app_.stage.widgets(), app_.strings, app_.db, s, app_.loop, app_.bridge, app_.play,
                          [this](const std::string& json) { loadRoute(json); }});
    chooser_->build(*app_.play.ui.pauseGroup);
    app_.play.modeReady();

    // The slider of the channel the route drives is out of the user's reach.
    const bool inclineChannel = device::traitsOf(s.device).routeChannel == SetPoint::incline;
    if (auto* slider =
            app_.stage.widgets().get<engine::Slider>(inclineChannel ? "SLIDER_INCLINE" : "SLIDER_RESISTANCE"))
        slider->setPosition(slider->x(), s.screenH * 2);
    // Until the route says otherwise the level is the console's lowest, never a 0 it cannot take.
    setLevel(0);
    makeFollower();
}

void MapsScene::makeFollower() {
    const auto choice = bridge::loadBridgeChoice(app_.db);
    if (!choice.mapperOnRoutes) return;
    const auto& s = app_.state;
    const bool inclineChannel = device::traitsOf(s.device).routeChannel == SetPoint::incline;
    // Inside the console's range, so that the mapper never runs on past what the console takes.
    auto m = choice.mapper;
    m.floor = std::max(m.floor.value_or(-1e9), inclineChannel ? s.minIncline : s.minResistance);
    m.ceiling = std::max(*m.floor,
                         std::min(m.ceiling.value_or(1e9), inclineChannel ? s.maxIncline : s.maxResistance));
    // The follower goes with the screen (destroy), so its calls never outlive it.
    const Ride* r = ride_.get();
    ride_->follower = std::make_unique<bridge::SlopeFollower>(
        app_.loop, m, [r, &s] { return !r->ended && s.isStart && !s.isPause && s.isCanLoopAskBT; },
        [this](int level) { setLevel(level); });
}

void MapsScene::followSlope(int level) {
    if (ride_->follower) {
        ride_->follower->slope(level);
    } else {
        setLevel(level);
    }
}

void MapsScene::buildLayers() {
    const auto& s = app_.state;
    auto& bg = *app_.play.ui.bgGroup;
    auto& r = *ride_;
    r.mapLayer = &bg.addGroup("mapLayer");
    r.riderLayer = &bg.addGroup("riderLayer");
    r.streetLayer = &bg.addGroup("streetLayer");
    r.controlsLayer = &bg.addGroup("controlsLayer");
    r.streetLayer->setVisible(false);

    r.rider = &r.riderLayer->addSprite("bikeanim", "up");
    r.rider->setName("rider");
    r.rider->setScale(0.3, 0.3);
    r.rider->setPosition(s.screenW / 2, s.screenH / 2);
    r.rider->play();

    r.streetSwitch = &r.controlsLayer->addImage("images/onstreet.png");
    r.streetSwitch->setName("streetSwitch");
    r.streetSwitch->setAnchor(1, 0.5);
    r.streetSwitch->setPosition(s.screenW, s.screenH * 0.75);
    r.streetSwitch->setGreyscale(true);
    // It takes every touch, so touching it never opens the slider panel.
    r.streetSwitch->addTouch([](const engine::TouchEvent&) { return true; });
    r.streetSwitch->addTap([this](const engine::TapEvent&) {
        toggleStreet();
        return true;
    });
}

void MapsScene::setMapData(const std::string& json) {
    chooser_->offerToKeep(json);
    loadRoute(json);
}

void MapsScene::loadRoute(const std::string& json) {
    auto& r = *ride_;
    auto& ui = app_.play.ui;
    for (engine::Image* b : {ui.gobackBtn, ui.startBtn, ui.restartBtn}) b->setVisible(true);

    std::string error;
    auto loaded = route::parseRoute(json, &error);
    if (!loaded) {
        app_.log.write(error);
        r.route = {};
        // Nothing loaded, so there is nothing to keep as a favourite either.
        chooser_->removeNameField();
    } else {
        r.route = std::move(*loaded);
        r.pictures = route::PicturePath(r.route);
        r.profile.clear();
        r.step = 1;
        requestElevations();
        showRouteLength();
        download(Layer::map, r.pictures.overviewUrl(services_.base, services_.key));
    }
    chooser_->close();
}

void MapsScene::requestElevations() {
    auto& r = *ride_;
    if (r.elevation) services_.http.cancel(r.elevation);
    const auto& rt = r.route;
    r.elevation = services_.http.get(route::elevationUrl(services_.base, rt, services_.key), {},
                                     app_.play.guard([this, ride = ride_](const engine::HttpReply& reply) {
                                         ride->elevation = 0;
                                         if (!reply.ok) {
                                             app_.log.write("Network error!");
                                             return;
                                         }
                                         const auto heights = route::parseElevations(reply.body);
                                         if (!heights || reply.status / 100 != 2) return;
                                         ride->step = route::sampleStep(ride->route.lengthKm);
                                         ride->profile = route::slopeProfile(*heights, ride->step);
                                         ride->heights = *heights;
                                         buildProfile();
                                     }));
}

// Small, at the right below the top readouts, where no console's readouts or set-points reach and
// the rider (in the middle) never is.
void MapsScene::buildProfile() {
    auto& r = *ride_;
    if (r.heightsView) r.heightsView->removeSelf();
    r.heightsView = nullptr;
    r.profileLine = nullptr;
    r.profileDot = nullptr;
    if (r.heights.size() < 2 || !r.controlsLayer) return;
    const auto& s = app_.state;
    const double w = std::floor(s.screenW * 0.34), h = 44;
    const double left = s.screenW - w - 10, top = 112;
    r.heightsView = &r.controlsLayer->addGroup("routeProfile");  // under the pause cover
    auto& panel = r.heightsView->addRect(w, h);
    panel.setName("routeProfilePanel");
    panel.setAnchor(0, 0);
    panel.setPosition(left, top);
    panel.setFill({0.11f, 0.145f, 0.192f, 1});
    panel.setAlpha(0.75);
    // The service samples the whole road evenly, both ends included.
    std::vector<double> km(r.heights.size());
    for (std::size_t i = 0; i < km.size(); ++i)
        km[i] = r.route.lengthKm * static_cast<double>(i) / static_cast<double>(km.size() - 1);
    auto range = engine::valueRange(r.heights).value_or(engine::Range{0, 1});
    range.low -= 5;  // a flat road is a thin strip, not nothing
    range.high = std::max(range.high, range.low + 20);
    r.profileRange = range;
    auto& area = r.heightsView->addPolyline(w - 8, h - 8);
    r.profileLine = &area;
    area.setName("routeProfileLine");
    area.setPosition(left + 4, top + 4);
    area.setArea(true);
    area.setFill({0.506f, 0.565f, 0.639f, 1});
    area.setPoints(engine::plotSeries(km, r.heights, {0, km.back()}, range, w - 8, h - 8, 2));
    r.profileDot = &r.heightsView->addCircle(3.5);
    r.profileDot->setName("routeProfileDot");
    r.profileDot->setFill({1, 0.478f, 0.239f, 1});
    moveProfileDot();
}

void MapsScene::moveProfileDot() {
    auto& r = *ride_;
    if (!r.profileDot || !r.profileLine) return;
    const auto& box = r.profileLine->state();
    const double last = static_cast<double>(r.heights.size() - 1);
    const double at = std::clamp(progress() / std::max(r.route.lengthKm, 1e-9) * last, 0.0, last);
    const auto i = static_cast<std::size_t>(at);
    const double next = i + 1 < r.heights.size() ? r.heights[i + 1] : r.heights[i];
    const double height = r.heights[i] + (next - r.heights[i]) * (at - static_cast<double>(i));
    const double fx = at / last;
    const double fy = (height - r.profileRange.low) / (r.profileRange.high - r.profileRange.low);
    r.profileDot->setPosition(box.x + fx * box.width, box.y + (1 - std::clamp(fy, 0.0, 1.0)) * box.height);
}

// The route's length as a readout of its own, labelled, with its unit after it, at the right of the
// bottom row, which no console's readouts reach.
void MapsScene::showRouteLength() {
    auto& r = *ride_;
    auto& play = app_.play;
    const auto& s = app_.state;
    const int metric = s.setting.isMetric;
    const std::string text = toLedString(route::shownLength(r.route.lengthKm, metric));
    if (!play.values.distance) return;
    if (r.sumdistance) {
        play.setLedText(*r.sumdistance, text);
        return;
    }
    // Right of the bottom row's readouts, which reach further on a console of unknown type.
    const double right =
        std::max(s.screenW * 0.82, play.backdropRoom().left + play.ledWidth(toLedString("000.00")));
    const double bottom = s.screenH - 24;
    auto& main = *play.ui.mainGroup;
    r.sumdistance = &play.ledFontString(main, text, right, bottom);
    r.sumdistance->setName("sumdistance");
    auto& label = main.addText({.text = app_.strings.str("routelength").value_or("routelength"),
                                .size = 20,
                                .align = engine::Align::Left,
                                .room = right + 40 - (right - play.ledWidth(toLedString("000.00")))});
    label.setName("sumdistanceLabel");
    label.setAnchor(0, 0.5);
    label.setPosition(right - play.ledWidth(toLedString("000.00")), bottom - 26);
    auto& unit = main.addText(
        {.text = metric == 1 ? "km" : "mile", .size = 14, .align = engine::Align::Left, .room = 34});
    unit.setName("sumdistanceUnit");
    unit.setAnchor(0, 0.5);
    unit.setPosition(right + 4, bottom + 6);
}

void MapsScene::sendStartCommand() {
    auto& s = app_.state;
    auto& bt = app_.bluetooth;
    chooser_->removeNameField();
    // The first push after the start is the route's first level; the mapper starts from where the
    // console is and moves on from the next second.
    if (ride_->follower) {
        const bool inclineChannel = device::traitsOf(s.device).routeChannel == SetPoint::incline;
        ride_->follower->start(inclineChannel ? s.cmdIncline : s.cmdResistance);
    }
    followSlope(route::levelAt(ride_->profile, progress(), ride_->step));
    bt.speak(bt.getFullCommand("E1"));
    s.isStart = true;
    app_.play.countForStart();
    app_.loop.after(1000, app_.play.guard([this] { showNewMapImg(); }));
}

// The console's reading grows to 255.99 and stops there (or starts again from 0 on consoles that
// wrap): past it the ride's distance comes from the speed shown and the time between readings.
double MapsScene::ownDistance(double reading) {
    auto& r = *ride_;
    const std::int64_t now = app_.loop.nowMs();
    if (r.lastReading < 0) {
        r.ridden = reading;
    } else if (reading > r.lastReading) {
        r.ridden += reading - r.lastReading;
    } else if (reading < r.lastReading - 128) {
        r.ridden += reading + 256 - r.lastReading;
    } else if (reading == r.lastReading && reading >= kConsoleCeiling) {
        r.ridden += app_.state.speed * static_cast<double>(now - r.lastReadingMs) / 3'600'000;
    }
    r.lastReading = reading;
    r.lastReadingMs = now;
    return r.ridden;
}

// Kilometres whatever unit the distance is counted in, to be compared with lengthKm and segmentKm.
// A distance not yet received counts as 0.
double MapsScene::progress() const {
    const auto& s = app_.state;
    return route::progressKm(s.distance.value_or(0), s.setting.isMetric);
}

void MapsScene::readDistance(const ByteList& bytes) {
    auto& r = *ride_;
    auto& play = app_.play;
    if (r.ended || !play.values.distance) return;
    const std::string before = play.values.distance->text();
    if (!frames::byteValue(bytes, 3) || !frames::byteValue(bytes, 4)) return;
    play.readDistance(bytes);
    const double reading = app_.state.distance.value_or(0);
    const double ridden = ownDistance(reading);
    app_.state.distance = ridden;
    if (ridden != reading) {
        // Past the console's last kilometre the readout shows the ride's own distance, as it would.
        const auto hundredths = static_cast<long long>(std::floor(ridden * 100 + 1e-6));
        const long long part = hundredths % 100;
        play.setLedText(*play.values.distance, toLedString(static_cast<double>(hundredths / 100)) + "." +
                                                   (part < 10 ? "0" : "") +
                                                   tools::numText(static_cast<double>(part)));
    }
    const std::string after = play.values.distance->text();
    if (progress() >= r.route.lengthKm) {
        r.ended = true;
        play.endReached();
        return;
    }
    if (after == before) return;
    followSlope(route::levelAt(r.profile, progress(), r.step));
    moveProfileDot();
    showNewMapImg();
}

void MapsScene::showEnd() {
    auto& r = *ride_;
    auto& play = app_.play;
    const auto& s = app_.state;
    // On a band across the map: the rider and the road do not run through the end mark.
    play.showEndMark(*r.view, true);
    play.setLedText(*play.values.distance,
                    toLedString(route::shownLength(r.route.lengthKm, s.setting.isMetric)));
    moveProfileDot();
    play.stopGame();
}

void MapsScene::setLevel(int level) {
    auto& s = app_.state;
    auto& play = app_.play;
    // A bike's incline channel is its resistance level, the one its polling pushes.
    const bool inclineChannel = device::traitsOf(s.device).routeChannel == SetPoint::incline;
    const double lo = inclineChannel ? s.minIncline : s.minResistance;
    const double hi = inclineChannel ? s.maxIncline : s.maxResistance;
    const double v = std::clamp(static_cast<double>(level), lo, std::max(lo, hi));
    (inclineChannel ? s.cmdIncline : s.cmdResistance) = v;
    if (engine::Text* t = inclineChannel ? play.values.cmdIncline : play.values.cmdResistance)
        t->setText(toLedString(v));
    if (auto* slider =
            app_.stage.widgets().get<engine::Slider>(inclineChannel ? "SLIDER_INCLINE" : "SLIDER_RESISTANCE"))
        slider->setValue(v);
}

route::RoadIndex MapsScene::riderIndex() const {
    const auto& r = *ride_;
    // Past the path's end the rider stays at its last point, facing along its last segment.
    if (const auto found = route::getRoadIndex(r.route.segmentKm, progress())) return *found;
    if (r.route.path.size() >= 2) return {r.route.path.size() - 2, 1};
    return {};
}

std::optional<RoutePoint> MapsScene::routePoint() const {
    const auto& r = *ride_;
    if (r.route.path.empty()) return std::nullopt;
    const route::Location here = route::pointAt(r.route.path, riderIndex());
    RoutePoint out{here.lat, here.lng, std::nullopt};
    if (!r.heights.empty() && r.step > 0) {
        const double x = std::clamp(progress() / r.step, 0.0, static_cast<double>(r.heights.size() - 1));
        const auto i = static_cast<std::size_t>(x);
        const double next = i + 1 < r.heights.size() ? r.heights[i + 1] : r.heights[i];
        out.elevationM = r.heights[i] + (next - r.heights[i]) * (x - static_cast<double>(i));
    }
    return out;
}

void MapsScene::showNewMapImg() {
    auto& r = *ride_;
    const auto& path = r.route.path;
    cleanPictures();
    const route::RoadIndex at = riderIndex();
    const route::Location here = route::pointAt(path, at);
    const int heading = path.size() >= 2 ? route::heading(path[at.index], here, at.fraction) : 0;
    if (!app_.state.isEnd && !path.empty()) {
        if (r.street) {
            download(Layer::street, route::streetUrl(services_.base, here, heading, services_.key));
        } else {
            download(Layer::map, r.pictures.mapUrl(services_.base, at, services_.key));
        }
    }
    r.rider->setSequence(route::riderSequence(heading));
    r.rider->play();
}

void MapsScene::download(Layer layer, const std::string& url) {
    auto& r = *ride_;
    std::error_code ec;
    fs::create_directories(services_.folder, ec);
    // Named by the time as the pictures always were, made unique so overlapping downloads never share a file.
    r.lastStamp = std::max(app_.clock.epochSeconds() * 10000, r.lastStamp + 1);
    const std::string file =
        (fs::path(services_.folder) / (tools::numText(static_cast<double>(r.lastStamp)) +
                                       (layer == Layer::map ? "mapTemp.jpg" : "streetTemp.jpg")))
            .string();
    auto id = std::make_shared<engine::HttpId>(0);
    *id = services_.http.download(
        url, file, kDownloadMs,
        app_.play.guard([this, ride = ride_, layer, file, id](const engine::HttpReply& reply) {
            std::erase(ride->pending, *id);
            if (!reply.ok || reply.status / 100 != 2) {
                app_.log.write("Network error - download failed");
                return;
            }
            showPicture(layer, file);
        }));
    r.pending.push_back(*id);
}

void MapsScene::showPicture(Layer layer, const std::string& file) {
    const auto& s = app_.state;
    auto& r = *ride_;
    engine::Group& group = layer == Layer::map ? *r.mapLayer : *r.streetLayer;
    // Emptied first, so the layer holds one picture instead of gathering one per download.
    group.clear();
    auto& picture = group.addImage(file);
    picture.setName(layer == Layer::map ? "mapPicture" : "streetPicture");
    picture.setPosition(s.screenW / 2, s.screenH / 2 + 20);
    // On a screen 480 wide the picture is 576, so 48 fall outside on either side.
    picture.setSize(s.screenW * 1.2, s.screenH * 1.2 - 50);
    // From now on cleanPictures spares this file and may delete the one it replaced.
    r.shown[layer == Layer::map ? 0 : 1] = file;
}

// Earlier pictures go; only the ride's own files are touched, and never one a layer still shows.
void MapsScene::cleanPictures() {
    std::error_code ec;
    for (auto it = fs::directory_iterator(services_.folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string full = it->path().string();
        if (!maps::isPictureName(name) || full == ride_->shown[0] || full == ride_->shown[1]) continue;
        std::error_code gone;
        fs::remove(it->path(), gone);
    }
}

// Switching on fetches a street picture at once. Switching off only uncovers the map layer, whose
// picture is renewed at the next change of distance.
void MapsScene::toggleStreet() {
    auto& r = *ride_;
    r.street = !r.street;
    r.streetSwitch->setGreyscale(!r.street);
    r.streetLayer->setVisible(r.street);
    if (r.street) showNewMapImg();
}

void MapsScene::destroy() {
    auto& r = *ride_;
    if (chooser_) chooser_->destroy();
    for (engine::HttpId id : r.pending) services_.http.cancel(id);
    r.pending.clear();
    if (r.elevation) services_.http.cancel(r.elevation);
    r.elevation = 0;
    r.follower.reset();
    if (r.mapLayer) r.mapLayer->clear();
    if (r.streetLayer) r.streetLayer->clear();
    r.shown[0].clear();
    r.shown[1].clear();
    cleanPictures();
    app_.play.playViewDestroy();
}

}  // namespace

std::unique_ptr<engine::Scene> makeMapsScene(ScreenServices& app, maps::Services services) {
    return std::make_unique<MapsScene>(app, std::move(services));
}
