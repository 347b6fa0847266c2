#pragma once
// The display configuration, fixed before anything is drawn, and the configuration settings.

#include <optional>
#include <string>
#include <string_view>

struct DisplayConfig {
    double width = 512;  // content area in landscape: width is the long side
    double height = 320;
    double scale = 1;         // physical pixels per content unit after letterbox scaling
    std::string imageSuffix;  // "", "@2x" or "@4x"
};

// The content area from the device model text and the screen's pixel size; the first matching
// row wins.
DisplayConfig chooseDisplay(std::string_view model, int pixelWidth, int pixelHeight);
// "@4x" from a scale of 3, "@2x" from 1.5, otherwise none.
std::string imageSuffixForScale(double scale);
// "images/bg.png" with "@2x" gives "images/bg@2x.png".
std::string imageVariant(std::string_view path, std::string_view suffix);

// Settings read from trelvo.json (the same keys for the app and the headless runner).
struct AppConfig {
    std::string site = "http://127.0.0.1:8780/";  // cloud service base URL, ends with "/"
    std::string mapKey;                           // map-service API key
    std::string mapsBase = "https://maps.googleapis.com";
    // The two training platforms' base URLs (end with "/"; the defaults are their stand-ins) and
    // the app's client id at the OAuth platform.
    std::string keyPlatformBase = "http://127.0.0.1:8781/";
    std::string oauthPlatformBase = "http://127.0.0.1:8782/";
    std::string oauthClientId = "trelvo";
    // Where the OAuth platform sends a phone back to the app (the redirect the app registers).
    std::string oauthAppLink = "trelvo://oauth/callback";

    // Absent with a reason in *error when the text is not a JSON object of these keys.
    static std::optional<AppConfig> fromJson(std::string_view text, std::string* error = nullptr);
    std::string toJson() const;
};
