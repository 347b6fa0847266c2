/*
 * Maps asset names to files in the resolution variant of the display and turns the JSON beside the
 * sheets into rectangles for drawing. image() and file() resolve pictures, while ledText() and
 * sprite() fetch parsed data through font() and sheet() and pair it with the URL of the matching
 * PNG. Parsed data and the URLs of packaged pictures are kept for the life of the store, so a file
 * changed on disk later is not noticed.
 */
#include "AssetStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/Assets.h"

namespace {

std::string readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

QVariantMap rect(double x, double y, double w, double h) {
    return {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

}  // namespace

// factor_ is worked out from the member suffix_, which must stay declared before it. A suffix
// other than "@4x" and "@2x" counts as 1.
AssetStore::AssetStore(QString dir, std::string suffix)
    : dir_(std::move(dir)),
      suffix_(std::move(suffix)),
      factor_(suffix_ == "@4x"   ? 4
              : suffix_ == "@2x" ? 2
                                 : 1) {}

QString AssetStore::file(const std::string& path) const {
    // A downloaded picture (the route ride's map and street view) is a file of its own.
    if (!path.empty() && path.front() == '/') return QString::fromStdString(path);
    const QString variant = dir_ + '/' + QString::fromStdString(engine::variantPath(path, double(factor_)));
    if (QFileInfo::exists(variant)) return variant;
    // The plain path is returned without a check that it exists.
    return dir_ + '/' + QString::fromStdString(path);
}

QUrl AssetStore::image(const std::string& path, bool grey) const {
    if (path.empty()) return {};
    // Asked for every picture node made (the heart chart makes several a second): the file's
    // variant is looked up on disk once.
    auto& urls = grey ? greyUrls_ : urls_;
    if (const auto it = urls.find(path); it != urls.end()) return it->second;
    const QString f = file(path);
    // Percent-encoding also covers the slashes, so the whole file path travels as one piece behind
    // the provider's name.
    const QUrl url((grey ? QStringLiteral("image://grey/") : QStringLiteral("image://picture/")) +
                   QString::fromLatin1(QUrl::toPercentEncoding(f)));
    // Downloaded pictures (paths of their own, a new one for each view of a route) are not kept.
    if (path.front() != '/') urls.emplace(path, url);
    return url;
}

// The parse result is stored even when it is empty, so a missing font is read from disk once and
// then answered with null. The pointer stays valid while other fonts are added, because a std::map
// does not move its elements.
const engine::GlyphData* AssetStore::font(const std::string& name) {
    auto it = fonts_.find(name);
    if (it == fonts_.end()) {
        const std::string stem = (name.empty() ? std::string("ledFont") : name) + suffix_;
        it =
            fonts_
                .emplace(name,
                         engine::parseGlyphData(readAll(dir_ + '/' + QString::fromStdString(stem) + ".json")))
                .first;
    }
    return it->second ? &*it->second : nullptr;
}

std::optional<AssetStore::LedGlyphs> AssetStore::ledText(const std::string& fontName,
                                                         const std::string& text) {
    const engine::GlyphData* f = font(fontName);
    if (!f) return std::nullopt;
    const std::string stem = (fontName.empty() ? std::string("ledFont") : fontName) + suffix_;
    LedGlyphs out;
    out.sheet = QUrl::fromLocalFile(dir_ + '/' + QString::fromStdString(stem) + ".png");
    const engine::LedLayout layout = engine::layoutLedText(*f, text);
    // With "@2x", k is 0.5: a glyph 24 sheet pixels wide is drawn 12 content units wide, while its
    // source rectangle below keeps the 24 pixels.
    const double k = 1.0 / factor_;  // sheet pixels per content unit
    for (const auto& g : layout.glyphs) {
        QVariantMap m = rect(g.x * k, (g.y + f->base) * k, g.width * k, g.height * k);
        m["sx"] = g.sheetX;
        m["sy"] = g.sheetY;
        m["sw"] = g.width;
        m["sh"] = g.height;
        out.glyphs.push_back(m);
    }
    out.width = layout.width * k;
    out.height = layout.lines * f->lineHeight * k;
    return out;
}

const engine::SpriteSheetData* AssetStore::sheet(const std::string& name) {
    auto it = sheets_.find(name);
    if (it == sheets_.end())
        it = sheets_
                 .emplace(name, engine::parseSpriteSheet(
                                    readAll(dir_ + '/' + QString::fromStdString(name) + ".json")))
                 .first;
    return it->second ? &*it->second : nullptr;
}

std::optional<AssetStore::SpriteFrames> AssetStore::sprite(const std::string& sheetName,
                                                           const std::string& sequence) {
    const engine::SpriteSheetData* data = sheet(sheetName);
    const engine::SpriteSequence* seq = engine::findBikeanimSequence(sequence);
    // Either a missing sheet or an unknown sequence name gives no sprite at all.
    if (!data || !seq) return std::nullopt;
    SpriteFrames out;
    out.sheet = QUrl::fromLocalFile(dir_ + '/' + QString::fromStdString(sheetName) + ".png");
    for (int i = seq->start; i < seq->start + seq->count; ++i) {
        // Frame numbers start at 1: a sequence with start 4 and count 3 reads frames[3] to
        // frames[5]. Numbers outside the sheet are left out rather than failing the sequence.
        if (i < 1 || i > int(data->frames.size())) continue;
        const auto& f = data->frames[std::size_t(i - 1)];
        QVariantMap m = rect(f.x, f.y, f.width, f.height);
        m["ox"] = f.sourceX;
        m["oy"] = f.sourceY;
        m["cw"] = f.sourceWidth;
        m["ch"] = f.sourceHeight;
        out.frames.push_back(m);
    }
    // The time is shared over the declared count, not over the frames found: 600 ms for 12 frames
    // gives 50 ms each. The check on count avoids a division by zero.
    out.frameMs = seq->count > 0 ? int(seq->timeMs / seq->count) : 100;
    out.loops = seq->loopCount;
    return out;
}

QString findAssetsDir(const QString& override) {
    // A given folder is taken as it is, without looking for the manifest.
    if (!override.isEmpty()) return QDir(override).absolutePath();
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../assets");
    // The manifest marks a real assets folder; a bare directory of that name is passed over when a
    // configured folder exists.
    if (QFileInfo::exists(beside + QStringLiteral("/manifest.json"))) return QDir(beside).absolutePath();
#ifdef TRELVO_ASSETS_DIR
    return QStringLiteral(TRELVO_ASSETS_DIR);
#else
    return QDir(beside).absolutePath();
#endif
}
