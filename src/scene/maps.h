#pragma once
// The route ride: the workout screen with the program key "maps", whose incline (treadmill, bike)
// or resistance follows the slope of a route picked on the native map or from the favourite roads,
// behind a map or street-view picture of where the rider is.

#include <memory>
#include <string>
#include <string_view>

#include "engine/Composer.h"
#include "engine/Http.h"

struct ScreenServices;

namespace maps {

// Where the map requests go. Without a key they go to the stand-in of the map services: at mapsBase
// when that is a loopback address, otherwise at kStandIn.
inline constexpr const char* kStandIn = "http://127.0.0.1:8781";

struct Services {
    engine::Http& http;
    std::string base;    // no trailing "/"
    std::string key;     // sent with picture requests only; never logged
    std::string folder;  // where pictures are downloaded
};

// The services from the App's configuration; the first call without a key says so in the log.
class ServiceChoice {
  public:
    Services choose(ScreenServices& app);

  private:
    bool told_ = false;
};

// Picture files of the ride: "<seconds x 10000>mapTemp.jpg" and "...streetTemp.jpg".
bool isPictureName(std::string_view fileName);

}  // namespace maps

std::unique_ptr<engine::Scene> makeMapsScene(ScreenServices& app, maps::Services services);
