// The route screen: its hooks, the route chooser with the favourite roads, loading a route, the
// elevation profile driving the level, the progress to "E N D", and the map and street pictures
// with the rider.

#include "scene/maps.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "App.h"
#include "engine/Widgets.h"
#include "plugins/tools.h"
#include "scene/mapsRoute.h"

namespace fs = std::filesystem;

namespace maps {

Services ServiceChoice::choose(App& app) {
    const AppConfig& c = app.env().config;
    auto& http = app.env().http ? *app.env().http : app.offlineHttp;
    std::string folder = app.env().tempDir;
    if (folder.empty()) {
        folder = app.env().dataDir.empty() ? (fs::temp_directory_path() / "trelvo-pictures").string()
                                           : (fs::path(app.env().dataDir) / "pictures").string();
    }
    std::string base = c.mapsBase;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!c.mapKey.empty()) return {http, base, c.mapKey, folder};
    const bool loopback = tools::starts(base, "http://127.0.0.1:") || tools::starts(base, "http://127.0.0.1/") ||
                          tools::starts(base, "http://localhost:");
    if (!loopback) base = kStandIn;
    if (!told_) app.log().write("No mapKey configured: map requests go to the map stand-in at " + base);
    told_ = true;
    return {http, base, {}, folder};
}

bool isPictureName(std::string_view name) {
    for (std::string_view tail : {std::string_view("mapTemp.jpg"), std::string_view("streetTemp.jpg")}) {
        if (name.size() <= tail.size() || name.substr(name.size() - tail.size()) != tail) continue;
        const auto stamp = name.substr(0, name.size() - tail.size());
        return std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

}  // namespace maps

namespace {

constexpr const char* kRoadsList = "ROADS_LIST";
constexpr const char* kRoadName = "ROAD_NAME_FIELD";
constexpr const char* kAddedAlert = "ADD_ROAD_SUCCESS_ALERT";
constexpr std::int64_t kDownloadMs = 1000;

enum class Layer { map, street };

// What the hooks share with the screen; they outlive it, so everything is checked through `alive`.
struct Ride {
    bool alive = false;
    route::Route route;
    std::vector<int> profile;
    double step = 1;  // km between elevation samples; 1 until the reply is in
    std::string routeText;
    bool ended = false;
    bool street = false;  // the street-view switch's `show`

    engine::Group *view = nullptr, *mapLayer = nullptr, *riderLayer = nullptr, *streetLayer = nullptr,
                  *controlsLayer = nullptr, *chooser = nullptr, *heading = nullptr;
    engine::Image *streetSwitch = nullptr, *addButton = nullptr;
    engine::Sprite* rider = nullptr;
    engine::LedText* sumdistance = nullptr;

    engine::HttpId elevation = 0;
    std::vector<engine::HttpId> pending;  // picture downloads still on their way
    std::int64_t lastStamp = 0;
    std::string shown[2];  // the picture file each layer shows
};

class MapsScene final : public engine::Scene {
  public:
    MapsScene(App& app, maps::Services services) : app_(app), services_(std::move(services)) {}
    ~MapsScene() override { ride_->alive = false; }

    void create(engine::Group& view) override;
    void show(engine::ScenePhase phase) override { app_.ui.discardOthersWhenShown(phase); }
    void hide(engine::ScenePhase phase) override { app_.ui.discardOthersWhenHidden(phase); }
    void destroy() override;

  private:
    void buildLayers();
    void buildChooser();
    void setMapData(const std::string& json);
    void loadRoute(const std::string& json);
    void requestElevations();
    void showRouteLength();
    void removeChooser();
    void removeNameField();
    void keepFavourite();
    void sendStartCommand();
    void readDistance(const ByteList& bytes);
    void setLevel(int level);
    void showNewMapImg();
    void download(Layer layer, const std::string& url);
    void showPicture(Layer layer, const std::string& file);
    void cleanPictures();
    void toggleStreet();
    double progress() const;

    App& app_;
    maps::Services services_;
    std::shared_ptr<Ride> ride_ = std::make_shared<Ride>();
};

void MapsScene::create(engine::Group& view) {
    auto& s = app_.state;
    auto& h = app_.hooks;
    ride_->alive = false;
    ride_ = std::make_shared<Ride>();
    ride_->view = &view;
    s.distance = 0;
    h.SLIDER_SPEED_OnChange = [](double) {};
    h.SLIDER_INCLINE_OnChange = [](double) {};
    h.SLIDER_RESISTANCE_OnChange = [](double) {};
    app_.play.createPlayUI("maps", view);

    auto& ui = app_.play.ui;
    for (engine::Image* b : {ui.gobackBtn, ui.startBtn, ui.restartBtn}) {
        b->setY(s.screenH * 0.72);
        b->setVisible(false);
    }
    buildLayers();
    buildChooser();
    ride_->alive = true;

    // The hooks call through the shared ride, so a hook left installed after the screen does nothing.
    auto ride = ride_;
    h.sendStartCommand = [this, ride] {
        if (ride->alive) sendStartCommand();
    };
    h.setMapData = [this, ride](const std::string& json) {
        if (ride->alive) setMapData(json);
    };
    h.readDistance = [this, ride](const ByteList& b) {
        if (ride->alive) readDistance(b);
    };

    // The slider of the channel the route drives is out of the user's reach.
    const bool inclineChannel = s.device == "DEV_Treadmill" || s.device == "DEV_Bike";
    if (auto* slider = app_.stage.widgets().get<engine::Slider>(inclineChannel ? "SLIDER_INCLINE" : "SLIDER_RESISTANCE"))
        slider->setPosition(slider->x(), s.screenH * 2);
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
    r.streetSwitch->addTap([this, ride = ride_](const engine::TapEvent&) {
        if (ride->alive) toggleStreet();
        return true;
    });
}

void MapsScene::buildChooser() {
    const auto& s = app_.state;
    const double w = s.screenW, h = s.screenH;
    auto& pause = *app_.play.ui.pauseGroup;
    auto& r = *ride_;
    r.chooser = &pause.addGroup("mapChooser");
    auto& backdrop = r.chooser->addRect(w, h);
    backdrop.setName("mapChooserBackdrop");
    backdrop.setFill({0, 0, 0, 1});
    backdrop.setPosition(w / 2, h / 2);
    backdrop.addTouch([](const engine::TouchEvent&) { return true; });
    backdrop.addTap([](const engine::TapEvent&) { return true; });

    auto& showMap = r.chooser->addImage("images/map/showMap.png");
    showMap.setName("showMapBtn");
    showMap.setPosition(w * 0.25, h * 0.5);
    showMap.addTap([this](const engine::TapEvent&) {
        if (app_.state.canTouch) app_.bridge().showMap();
        return true;
    });

    const double listLeft = w * 0.47, listTop = h * 0.24;
    r.heading = &r.chooser->addGroup("favoritesHeading");
    for (int i = 0; i < 3; ++i) {
        auto& star = r.heading->addImage("images/map/favoritesRoad.png");
        star.setPosition(listLeft + w / 4 + (i - 1) * 36, listTop - 20);
    }

    auto& list = app_.stage.widgets().list(
        {.name = kRoadsList,
         .left = listLeft,
         .top = listTop,
         .width = w / 2,
         .height = h * 0.68,
         .fontSize = 16,
         .scrollBar = true,
         .finishLabel = app_.strings.text("quitEditing"),
         .onChoose =
             [this, ride = ride_](const engine::ListRow& row, int) {
                 if (!ride->alive || !app_.state.canTouch) return;
                 // Loading removes the list, so not from inside its own callback.
                 app_.loop().after(0, [this, ride, json = row.desc.data] {
                     if (ride->alive) loadRoute(json);
                 });
             },
         .onDelete = [this](const engine::ListRow& row, int) { app_.db.deleteMapRoad(row.desc.id); }});
    for (const auto& road : app_.db.mapRoads())
        list.addRow({.text = road.name, .icon = "images/map/road.png", .id = road.id, .data = road.jsonData});

    app_.stage.widgets().textField({.name = kRoadName,
                                    .x = w * 0.45,
                                    .y = h * 0.4,
                                    .width = w * 0.4,
                                    .height = 30,
                                    .returnKey = "done",
                                    .centred = true});
    app_.stage.widgets().find(kRoadName)->setVisible(false);
    r.addButton = &pause.addImage("images/map/favoritesRoadAdd.png");
    r.addButton->setName("addRoadBtn");
    r.addButton->setPosition(w * 0.45 + w * 0.2 + 30, h * 0.4);
    r.addButton->setVisible(false);
    r.addButton->addTap([this](const engine::TapEvent&) {
        keepFavourite();
        return true;
    });
}

void MapsScene::setMapData(const std::string& json) {
    ride_->routeText = json;
    if (auto* field = app_.stage.widgets().find(kRoadName)) field->setVisible(true);
    if (ride_->addButton) ride_->addButton->setVisible(true);
    loadRoute(json);
}

void MapsScene::loadRoute(const std::string& json) {
    auto& r = *ride_;
    auto& ui = app_.play.ui;
    for (engine::Image* b : {ui.gobackBtn, ui.startBtn, ui.restartBtn}) b->setVisible(true);
    if (r.heading) r.heading->removeSelf();
    r.heading = nullptr;

    std::string error;
    auto loaded = route::parseRoute(json, &error);
    if (!loaded) {
        app_.log().write(error);
        r.route = {};
        // Nothing loaded, so there is nothing to keep as a favourite either.
        removeNameField();
    } else {
        r.route = std::move(*loaded);
        r.profile.clear();
        r.step = 1;
        requestElevations();
        showRouteLength();
        download(Layer::map, route::overviewUrl(services_.base, r.route.polyline, services_.key));
    }
    removeChooser();
}

void MapsScene::requestElevations() {
    auto& r = *ride_;
    if (r.elevation) services_.http.cancel(r.elevation);
    const auto& rt = r.route;
    r.elevation = services_.http.get(
        route::elevationUrl(services_.base, rt.start, rt.end), {}, [this, ride = ride_](const engine::HttpReply& reply) {
            if (!ride->alive) return;
            ride->elevation = 0;
            if (!reply.ok) {
                app_.log().write("Network error!");
                return;
            }
            const auto heights = route::parseElevations(reply.body);
            if (!heights || reply.status / 100 != 2) return;
            ride->step = route::sampleStep(ride->route.lengthKm);
            ride->profile = route::slopeProfile(*heights, ride->step);
        });
}

void MapsScene::showRouteLength() {
    auto& r = *ride_;
    auto& play = app_.play;
    const int metric = app_.state.setting.isMetric;
    const std::string text = toLedString(route::shownLength(r.route.lengthKm, metric));
    engine::LedText* distance = play.values.distance;
    if (!distance) return;
    const double below = distance->y() + play.myLedFont.lineHeight * 0.9;
    if (r.sumdistance) {
        play.setLedText(*r.sumdistance, text);
    } else {
        r.sumdistance = &play.ledFontString(*play.ui.mainGroup, text, distance->x(), below);
        r.sumdistance->setName("sumdistance");
        // Smaller than the distance above it, so the pair reads as travelled over total.
        r.sumdistance->setScale(0.75, 0.75);
    }
    if (auto* unit = app_.stage.find("distanceUnit")) unit->setY((distance->y() + below) / 2);
    // The set-points step down to make room for the pair.
    for (engine::Group* g : {play.values.cmdSpeedGroup, play.values.cmdInclineGroup, play.values.cmdResistanceGroup})
        if (g) g->setY(14);
}

void MapsScene::removeChooser() {
    app_.stage.widgets().destroy(kRoadsList);
    if (ride_->chooser) ride_->chooser->removeSelf();
    ride_->chooser = nullptr;
}

void MapsScene::removeNameField() {
    app_.stage.widgets().destroy(kRoadName);
    if (ride_->addButton) ride_->addButton->removeSelf();
    ride_->addButton = nullptr;
}

void MapsScene::keepFavourite() {
    auto& s = app_.state;
    if (!s.canTouch) return;
    const auto* field = app_.stage.widgets().get<engine::TextField>(kRoadName);
    app_.db.insertMapRoad(ride_->routeText, field ? field->text() : std::string());
    removeNameField();
    s.canTouch = false;
    app_.stage.widgets().window({.name = kAddedAlert,
                                 .width = s.screenW / 2,
                                 .title = app_.strings.str("successTitle").value_or("Success"),
                                 .text = app_.strings.str("addfavoritesuccess").value_or(""),
                                 .buttons = {app_.strings.text("okay")},
                                 .onButton = [&s](int) { s.canTouch = true; }});
}

void MapsScene::sendStartCommand() {
    auto& s = app_.state;
    auto& bt = app_.bluetooth;
    removeNameField();
    bt.speak(bt.getFullCommand("E1"));
    s.isStart = true;
    app_.play.countForStart();
    app_.loop().after(1000, [this, ride = ride_] {
        if (ride->alive) showNewMapImg();
    });
}

double MapsScene::progress() const {
    const auto& s = app_.state;
    return route::progressKm(s.distance.value_or(0), s.setting.isMetric);
}

void MapsScene::readDistance(const ByteList& bytes) {
    auto& r = *ride_;
    auto& play = app_.play;
    if (r.ended || !play.values.distance) return;
    const std::string before = play.values.distance->text();
    play.readDistance(bytes);
    const std::string after = play.values.distance->text();
    const int metric = app_.state.setting.isMetric;
    if (progress() >= r.route.lengthKm) {
        r.ended = true;
        auto& end = r.view->addText({.text = app_.strings.text("endMark"), .size = 50});
        end.setName("endText");
        end.setFill({1, 0, 0, 1});
        end.setPosition(app_.state.screenW / 2, app_.state.screenH / 2);
        play.setLedText(*play.values.distance, toLedString(route::shownLength(r.route.lengthKm, metric)));
        // The set-points mean nothing any more, and the end takes their place.
        for (engine::Group* g : {play.values.cmdSpeedGroup, play.values.cmdInclineGroup, play.values.cmdResistanceGroup})
            if (g) g->setVisible(false);
        play.stopGame();
        return;
    }
    if (after == before) return;
    setLevel(route::levelAt(r.profile, progress(), r.step));
    showNewMapImg();
}

void MapsScene::setLevel(int level) {
    auto& s = app_.state;
    auto& play = app_.play;
    // A bike's incline channel is its resistance level, the one its polling pushes.
    const bool inclineChannel = s.device == "DEV_Treadmill" || s.device == "DEV_Bike";
    const double lo = inclineChannel ? s.minIncline : s.minResistance;
    const double hi = inclineChannel ? s.maxIncline : s.maxResistance;
    const double v = std::clamp(static_cast<double>(level), lo, std::max(lo, hi));
    (inclineChannel ? s.cmdIncline : s.cmdResistance) = v;
    if (engine::Text* t = inclineChannel ? play.values.cmdIncline : play.values.cmdResistance)
        t->setText(toLedString(v));
    if (auto* slider = app_.stage.widgets().get<engine::Slider>(inclineChannel ? "SLIDER_INCLINE" : "SLIDER_RESISTANCE"))
        slider->setValue(v);
}

void MapsScene::showNewMapImg() {
    auto& r = *ride_;
    const auto& path = r.route.path;
    cleanPictures();
    // Past the path's end the rider stays at its last point, facing along its last segment.
    route::RoadIndex at;
    if (const auto found = route::getRoadIndex(r.route.segmentKm, progress())) {
        at = *found;
    } else if (path.size() >= 2) {
        at = {path.size() - 2, 1};
    }
    const route::Location here = route::pointAt(path, at);
    const int heading = path.size() >= 2 ? route::heading(path[at.index], here, at.fraction) : 0;
    if (!app_.state.isEnd && !path.empty()) {
        if (r.street) {
            download(Layer::street, route::streetUrl(services_.base, here, heading, services_.key));
        } else {
            download(Layer::map, route::mapUrl(services_.base, here, r.route.polyline, services_.key));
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
    r.lastStamp = std::max(app_.env().clock.epochSeconds() * 10000, r.lastStamp + 1);
    const std::string file = (fs::path(services_.folder) /
                              (tools::numText(static_cast<double>(r.lastStamp)) +
                               (layer == Layer::map ? "mapTemp.jpg" : "streetTemp.jpg")))
                                 .string();
    auto id = std::make_shared<engine::HttpId>(0);
    *id = services_.http.download(url, file, kDownloadMs,
                                  [this, ride = ride_, layer, file, id](const engine::HttpReply& reply) {
                                      if (!ride->alive) return;
                                      std::erase(ride->pending, *id);
                                      if (!reply.ok || reply.status / 100 != 2) {
                                          app_.log().write("Network error - download failed");
                                          return;
                                      }
                                      showPicture(layer, file);
                                  });
    r.pending.push_back(*id);
}

void MapsScene::showPicture(Layer layer, const std::string& file) {
    const auto& s = app_.state;
    auto& r = *ride_;
    engine::Group& group = layer == Layer::map ? *r.mapLayer : *r.streetLayer;
    group.clear();
    auto& picture = group.addImage(file);
    picture.setName(layer == Layer::map ? "mapPicture" : "streetPicture");
    picture.setPosition(s.screenW / 2, s.screenH / 2 + 20);
    picture.setSize(s.screenW * 1.2, s.screenH * 1.2 - 50);
    r.shown[layer == Layer::map ? 0 : 1] = file;
}

// Earlier pictures go; only the ride's own files are touched, and never one a layer still shows.
void MapsScene::cleanPictures() {
    std::error_code ec;
    for (auto it = fs::directory_iterator(services_.folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string full = it->path().string();
        if (!maps::isPictureName(name) || full == ride_->shown[0] || full == ride_->shown[1]) continue;
        std::error_code gone;
        fs::remove(it->path(), gone);
    }
}

void MapsScene::toggleStreet() {
    auto& r = *ride_;
    r.street = !r.street;
    r.streetSwitch->setGreyscale(!r.street);
    r.streetLayer->setVisible(r.street);
    if (r.street) showNewMapImg();
}

void MapsScene::destroy() {
    auto& r = *ride_;
    auto& w = app_.stage.widgets();
    w.destroy(kRoadsList);
    w.destroy(kRoadName);
    for (engine::HttpId id : r.pending) services_.http.cancel(id);
    r.pending.clear();
    if (r.elevation) services_.http.cancel(r.elevation);
    r.elevation = 0;
    r.alive = false;
    app_.hooks.readDistance = [](const ByteList&) {};
    if (r.mapLayer) r.mapLayer->clear();
    if (r.streetLayer) r.streetLayer->clear();
    r.shown[0].clear();
    r.shown[1].clear();
    cleanPictures();
    app_.play.playViewDestroy();
}

}  // namespace

std::unique_ptr<engine::Scene> makeMapsScene(App& app, maps::Services services) {
    return std::make_unique<MapsScene>(app, std::move(services));
}
