/*
 * Fits a fixed landscape content area to the screen and moves the app's settings to and from JSON.
 * chooseDisplay picks the area, derives the scale from it and hands that scale to
 * imageSuffixForScale; imageVariant later works such a suffix into a picture's path. fromJson
 * starts from the defaults of AppConfig and overwrites just the keys it finds, so a partial file
 * is enough, and toJson writes the same seven keys back.
 */
#include "config.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "plugins/tools.h"

DisplayConfig chooseDisplay(std::string_view model, int pixelWidth, int pixelHeight) {
    const long longSide = std::max(pixelWidth, pixelHeight);
    const long shortSide = std::max(1, std::min(pixelWidth, pixelHeight));
    DisplayConfig d;
    auto area = [&d](double shortUnits, double longUnits) {
        d.height = shortUnits;
        d.width = longUnits;
    };
    if (model.substr(0, 4) == "iPad") {
        // The iPad test has to come first, because "iPad" also starts with "iP" and would
        // otherwise get a phone's area.
        area(360, 480);
    } else if (model.substr(0, 2) == "iP" && longSide > 960) {
        area(320, 568);
    } else if (model.substr(0, 2) == "iP") {
        area(320, 480);
    } else if (longSide * 100 > shortSide * 172) {  // ratio above 1.72, compared exactly
        // 1920 x 1080 gives 192000 > 185760 and lands here; 1280 x 800 gives 128000 against 137600
        // and takes the last case.
        area(320, 570);
    } else {
        area(320, 512);
    }
    // The smaller ratio makes the whole area fit both ways: 1920 x 1080 on 570 x 320 gives
    // min(3.368, 3.375), so "@4x" pictures.
    d.scale = std::min(longSide / d.width, shortSide / d.height);
    d.imageSuffix = imageSuffixForScale(d.scale);
    return d;
}

std::string imageSuffixForScale(double scale) {
    if (scale >= 3) return "@4x";
    if (scale >= 1.5) return "@2x";
    return "";
}

std::string imageVariant(std::string_view path, std::string_view suffix) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    // A dot before the last slash belongs to a folder, so "a.b/pic" becomes "a.b/pic@2x".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path) + std::string(suffix);
    return std::string(path.substr(0, dot)) + std::string(suffix) + std::string(path.substr(dot));
}

std::optional<AppConfig> AppConfig::fromJson(std::string_view text, std::string* error) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the check
    // below turns into an error.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    auto fail = [error](std::string why) -> std::optional<AppConfig> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (json.is_discarded() || !json.is_object()) return fail("not a JSON object");
    AppConfig c;
    for (auto [key, field] : {std::pair{"site", &c.site},
                              {"mapKey", &c.mapKey},
                              {"mapsBase", &c.mapsBase},
                              {"keyPlatformBase", &c.keyPlatformBase},
                              {"oauthPlatformBase", &c.oauthPlatformBase},
                              {"oauthClientId", &c.oauthClientId},
                              {"oauthAppLink", &c.oauthAppLink}}) {
        // The key must be known to exist before it is indexed, since json is const and cannot
        // insert a missing one.
        if (!json.contains(key)) continue;
        if (!json[key].is_string()) return fail(std::string("\"") + key + "\" must be a text");
        *field = json[key].get<std::string>();
    }
    // Endpoint names are appended to the base URL directly.
    for (std::string* base : {&c.site, &c.keyPlatformBase, &c.oauthPlatformBase})
        if (!base->empty() && !tools::ends(*base, "/")) *base += "/";
    return c;
}

std::string AppConfig::toJson() const {
    return nlohmann::json{{"site", site},
                          {"mapKey", mapKey},
                          {"mapsBase", mapsBase},
                          {"keyPlatformBase", keyPlatformBase},
                          {"oauthPlatformBase", oauthPlatformBase},
                          {"oauthClientId", oauthClientId},
                          {"oauthAppLink", oauthAppLink}}
               .dump(2) +
           "\n";
}
