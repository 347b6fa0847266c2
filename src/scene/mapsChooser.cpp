/*
 * Builds the choice of a route over the pause screen: a button for the native map beside a list of
 * the stored roads. A picked row hands its stored JSON to the chosen callback, which loads the
 * route and then calls close. A route from the map arrives through offerToKeep, which shows the
 * name field and add button. Those sit outside the chooser's group, so they outlast close until
 * the road is kept, the ride starts or the route fails to parse. The shared canTouch flag blocks
 * the map, list, edit and add actions while the success alert is up.
 */
#include "scene/mapsChooser.h"

namespace {
// The list, name field and edit button are held by these names rather than by pointers, so
// building, looking up and destroying them must use the same ones.
constexpr const char* kRoadsList = "ROADS_LIST";
constexpr const char* kRoadName = "ROAD_NAME_FIELD";
constexpr const char* kAddedAlert = "ADD_ROAD_SUCCESS_ALERT";
constexpr const char* kEditRoads = "EDIT_ROADS_BTN";
}  // namespace

void MapsChooser::build(engine::Group& pause) {
    const auto& s = d_.state;
    const double w = s.screenW, h = s.screenH;
    chooser_ = &pause.addGroup("mapChooser");
    auto& backdrop = chooser_->addRect(w, h);
    backdrop.setName("mapChooserBackdrop");
    backdrop.setFill({0, 0, 0, 1});
    backdrop.setPosition(w / 2, h / 2);
    // Both handlers return true, so touches and taps stop at the backdrop and do not reach the
    // ride's controls under it.
    backdrop.addTouch([](const engine::TouchEvent&) { return true; });
    backdrop.addTap([](const engine::TapEvent&) { return true; });

    auto& showMap = chooser_->addImage("images/map/showMap.png");
    showMap.setName("showMapBtn");
    showMap.setPosition(w * 0.25, h * 0.5);
    showMap.addTap([this](const engine::TapEvent&) {
        if (d_.state.canTouch) d_.bridge.showMap();
        return true;
    });
    auto& hint = chooser_->addText({.text = text("showmaphint"), .size = 15, .width = w * 0.38});
    hint.setName("showMapHint");
    hint.setPosition(w * 0.25, h * 0.5 + 52);

    const double listLeft = w * 0.47, listTop = h * 0.24;
    heading_ = &chooser_->addGroup("favoritesHeading");
    // On a screen 800 wide the list starts at 376 and the middle star is at 376 + 155 = 531, its
    // neighbours at 495 and 567.
    for (int i = 0; i < 3; ++i) {
        auto& star = heading_->addImage("images/map/favoritesRoad.png");
        // Centred on what the edit button leaves of the list's width.
        star.setPosition(listLeft + (w / 2 - 90) / 2 + (i - 1) * 36, listTop - 20);
    }

    auto& list = d_.widgets.list(
        {.name = kRoadsList,
         .left = listLeft,
         .top = listTop,
         .width = w / 2,
         .height = h * 0.68,
         .fontSize = 16,
         .scrollBar = true,
         .finishLabel = d_.strings.text("quitEditing"),
         .onChoose = d_.play.guard([this](const engine::ListRow& row, int) {
             if (!d_.state.canTouch) return;
             // Loading removes the list, so not from inside its own callback.
             d_.loop.after(0, d_.play.guard([this, json = row.desc.data] { d_.chosen(json); }));
         }),
         .onDelete = [this](const engine::ListRow& row, int) {
             // The row carries its database id, so the road is deleted by id and two roads with
             // the same name stay apart.
             d_.db.deleteMapRoad(row.desc.id);
             d_.play.guard([this] { showRoadCount(); })();
         }});
    for (const auto& road : d_.db.mapRoads())
        list.addRow({.text = road.name, .icon = "images/map/road.png", .id = road.id, .data = road.jsonData});
    // Nothing switched the list into editing mode: its button does, and ends it again.
    d_.widgets.button({.name = kEditRoads,
                       .theme = "theme_3",
                       .label = text("editroads"),
                       .x = listLeft + w / 2 - 52,
                       .y = listTop - 20,
                       .width = 104,
                       .height = 28,
                       .fontSize = 14,
                       .host = chooser_,
                       .onRelease = [this] {
                           auto* l = d_.widgets.get<engine::List>(kRoadsList);
                           if (l && d_.state.canTouch) l->setEditing(!l->editing());
                       }});
    // In place of an empty list, what it is for.
    noRoads_ = &chooser_->addGroup("noRoads");
    auto& panel = noRoads_->addRect(w / 2, h * 0.68);
    panel.setName("noRoadsPanel");
    panel.setFill({0.11f, 0.145f, 0.192f, 1});
    panel.setPosition(listLeft + w / 4, listTop + h * 0.34);
    auto& empty = noRoads_->addText({.text = text("noroads"), .size = 16, .width = w / 2 - 32});
    empty.setName("noRoadsText");
    empty.setPosition(listLeft + w / 4, listTop + h * 0.34);
    // Comes after the list, the edit button and the empty panel exist, since it sets which of them
    // show.
    showRoadCount();

    d_.widgets.textField({.name = kRoadName,
                          .x = w * 0.45,
                          .y = h * 0.4,
                          .width = w * 0.4,
                          .height = 30,
                          .returnKey = "done",
                          .centred = true});
    d_.widgets.find(kRoadName)->setVisible(false);
    // Centred over the field, so it mirrors with it in a right-to-left language.
    nameLabel_ = &pause.addText({.text = text("roadname"), .size = 15, .room = w * 0.4});
    nameLabel_->setName("roadNameLabel");
    nameLabel_->setPosition(w * 0.45, h * 0.4 - 28);
    nameLabel_->setVisible(false);
    addButton_ = &pause.addImage("images/map/favoritesRoadAdd.png");
    addButton_->setName("addRoadBtn");
    // Half the field's width plus 30 past its centre: at a width of 800, 360 + 160 + 30 = 550.
    addButton_->setPosition(w * 0.45 + w * 0.2 + 30, h * 0.4);
    addButton_->setVisible(false);
    addButton_->addTap([this](const engine::TapEvent&) {
        keepFavourite();
        return true;
    });
}

// Shows either the list with its edit button or the empty panel. A list that is not there counts
// as empty.
void MapsChooser::showRoadCount() {
    auto& w = d_.widgets;
    const auto* list = w.get<engine::List>(kRoadsList);
    const bool any = list && list->size() > 0;
    if (auto* l = w.find(kRoadsList)) l->setVisible(any);
    if (auto* b = w.find(kEditRoads)) b->setVisible(any);
    if (noRoads_) noRoads_->setVisible(!any);
}

// The heading goes before the group that contains it. The empty panel goes with that group, so its
// pointer is only cleared.
void MapsChooser::close() {
    if (heading_) heading_->removeSelf();
    d_.widgets.destroy(kRoadsList);
    d_.widgets.destroy(kEditRoads);
    if (chooser_) chooser_->removeSelf();
    chooser_ = heading_ = noRoads_ = nullptr;
}

// Can run more than once in a visit: the cleared pointers make a later call skip the button and
// label.
void MapsChooser::removeNameField() {
    d_.widgets.destroy(kRoadName);
    if (addButton_) addButton_->removeSelf();
    addButton_ = nullptr;
    if (nameLabel_) nameLabel_->removeSelf();
    nameLabel_ = nullptr;
}

void MapsChooser::keepFavourite() {
    auto& s = d_.state;
    if (!s.canTouch) return;
    const auto* field = d_.widgets.get<engine::TextField>(kRoadName);
    // The name is read before removeNameField destroys the field. Without a field the road is
    // stored under an empty name.
    d_.db.insertMapRoad(routeText_, field ? field->text() : std::string());
    removeNameField();
    s.canTouch = false;
    d_.widgets.window({.name = kAddedAlert,
                       .width = s.screenW / 2,
                       .title = d_.strings.str("successTitle").value_or("Success"),
                       .text = d_.strings.str("addfavoritesuccess").value_or(""),
                       .buttons = {d_.strings.text("okay")},
                       .onButton = [&s](int) { s.canTouch = true; }});
}

// Called before the route is parsed, so the loader can take the controls away again if that fails.
// Once they are removed, a later route only replaces the stored text.
void MapsChooser::offerToKeep(const std::string& json) {
    routeText_ = json;
    if (auto* field = d_.widgets.find(kRoadName)) field->setVisible(true);
    if (nameLabel_) nameLabel_->setVisible(true);
    if (addButton_) addButton_->setVisible(true);
}

// The widgets are destroyed by name, while the groups, label and add button are only forgotten
// here, not removed from the view.
void MapsChooser::destroy() {
    d_.widgets.destroy(kRoadsList);
    d_.widgets.destroy(kEditRoads);
    d_.widgets.destroy(kRoadName);
    chooser_ = heading_ = noRoads_ = nullptr;
    addButton_ = nullptr;
    nameLabel_ = nullptr;
}
