#pragma once
// Where the generated assets live and what the renderer reads from them: picture URLs in the
// resolution variant of the display, the LED font's glyph data and the rider's sprite frames.

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/LedFont.h"
#include "engine/SpriteSheet.h"

class AssetStore {
  public:
    // dir: the build's assets folder; suffix: "", "@2x" or "@4x".
    AssetStore(QString dir, std::string suffix);

    const QString& dir() const { return dir_; }
    int factor() const { return factor_; }
    // The variant's file when it exists, else the plain file, through the picture provider
    // (see Pictures.h).
    QUrl image(const std::string& path, bool grey = false) const;
    QString file(const std::string& path) const;

    // Glyph rectangles of a text in content units, each {x, y, w, h, sx, sy, sw, sh}, and the
    // text's width and height; absent when the font's data is missing (the renderer falls back to
    // drawing the text with the LCD face).
    struct LedGlyphs {
        QUrl sheet;
        QVariantList glyphs;
        double width = 0, height = 0;
    };
    std::optional<LedGlyphs> ledText(const std::string& font, const std::string& text);

    // The frames of a sprite sequence: {x, y, w, h, ox, oy, cw, ch} in sheet pixels, plus the
    // milliseconds per frame and whether it loops.
    struct SpriteFrames {
        QUrl sheet;
        QVariantList frames;
        int frameMs = 100;
        int loops = 0;
    };
    std::optional<SpriteFrames> sprite(const std::string& sheet, const std::string& sequence);

  private:
    const engine::GlyphData* font(const std::string& name);
    const engine::SpriteSheetData* sheet(const std::string& name);

    QString dir_;
    std::string suffix_;
    int factor_ = 1;
    std::map<std::string, std::optional<engine::GlyphData>> fonts_;
    std::map<std::string, std::optional<engine::SpriteSheetData>> sheets_;
    mutable std::unordered_map<std::string, QUrl> urls_, greyUrls_;
};

// The assets folder: --assets, else beside the executable in the build tree, else the one the
// build was configured with.
QString findAssetsDir(const QString& override);
