// Builds the LED readout font from a TrueType LCD face: for each resolution a glyph sheet as SVG
// (rasterised later by the asset build) and its glyph data as JSON. Reading the outlines ourselves
// keeps the font data available in builds without Qt or FreeType.
//
// ledfont_gen --font F.ttf --out SHEETDIR [--data JSONDIR] --name ledFont --face "Name" --color #rrggbb
//             --sheet WxH   (the plain sheet; the others are two and four times as large)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A point of an outline in font units, with y upwards. When `on` is false it is the control point
// of a quadratic curve and the outline does not pass through it.
struct Point {
    double x, y;
    bool on;
};

// One character's shape and spacing. A blank such as the space has an advance but no contours;
// hasOutline is then false and the box must not be used.
struct Glyph {
    int advance = 0;  // font units
    bool hasOutline = false;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::vector<std::vector<Point>> contours;
};

// Holds the whole font file in memory. load() finds the tables and builds the character map;
// glyph() then decodes one outline at a time from the same bytes, so load() must have succeeded
// first. Reads go through byte(), which checks the bounds.
class Font {
  public:
    bool load(const std::string& path, std::string& error) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return fail(error, "cannot open " + path);
        data_.assign(std::istreambuf_iterator<char>(in), {});
        if (data_.size() < 12) return fail(error, "not a font file");
        const unsigned tables = u16(4);
        for (unsigned i = 0; i < tables; ++i) {
            // The directory follows the 12-byte header in records of 16: a four-letter tag, a
            // checksum, the table's offset and its length.
            const std::size_t rec = 12 + 16 * i;
            if (rec + 16 > data_.size()) return fail(error, "truncated table directory");
            tables_[std::string(data_.begin() + rec, data_.begin() + rec + 4)] = {u32(rec + 8),
                                                                                  u32(rec + 12)};
        }
        // Checked before any lookup: operator[] would quietly add a missing table at offset 0, and
        // at() in glyph() would throw.
        for (const char* need : {"head", "hhea", "hmtx", "maxp", "cmap", "loca", "glyf"})
            if (!tables_.count(need)) return fail(error, std::string("missing table ") + need);
        const std::size_t head = tables_["head"].first, hhea = tables_["hhea"].first;
        unitsPerEm_ = u16(head + 18);
        longLoca_ = s16(head + 50) != 0;
        ascender_ = s16(hhea + 4);
        hMetrics_ = u16(hhea + 34);
        glyphCount_ = u16(tables_["maxp"].first + 4);
        // Later arithmetic relies on these: glyph() subtracts one from hMetrics_, which would wrap
        // at 0, and build() divides by the ascender.
        if (unitsPerEm_ == 0 || hMetrics_ == 0 || ascender_ <= 0) return fail(error, "bad metrics");
        return readCmap(error);
    }

    int ascender() const { return ascender_; }
    // Glyph 0 (the missing-glyph box) when the face has no glyph for the code.
    unsigned glyphIndex(unsigned code) const {
        const auto it = cmap_.find(code);
        return it == cmap_.end() ? 0 : it->second;
    }
    bool hasGlyph(unsigned code) const { return glyphIndex(code) != 0; }

    // Returns nothing and sets the error when the data cannot be used. A glyph that is merely
    // blank is a success, with its advance set and no contours.
    std::optional<Glyph> glyph(unsigned index, std::string& error) const {
        if (index >= glyphCount_) return failOpt(error, "glyph index out of range");
        Glyph g;
        const std::size_t hmtx = tables_.at("hmtx").first;
        // The table may list fewer advances than there are glyphs. Glyphs past its end share the
        // last one listed.
        g.advance = u16(hmtx + 4 * std::min<unsigned>(index, hMetrics_ - 1));
        const std::size_t loca = tables_.at("loca").first, glyf = tables_.at("glyf").first;
        // A glyph's data runs from its own entry to the next one. The short form stores offsets
        // halved, so an entry of 100 means byte 200.
        const std::size_t start = longLoca_ ? u32(loca + 4 * index) : 2u * u16(loca + 2 * index);
        const std::size_t end = longLoca_ ? u32(loca + 4 * index + 4) : 2u * u16(loca + 2 * index + 2);
        if (end <= start) return g;  // no outline
        std::size_t p = glyf + start;
        const int contours = s16(p);
        if (contours < 0) return failOpt(error, "composite glyphs are not supported");
        g.xMin = s16(p + 2), g.yMin = s16(p + 4), g.xMax = s16(p + 6), g.yMax = s16(p + 8);
        p += 10;
        std::vector<unsigned> ends;
        for (int c = 0; c < contours; ++c, p += 2) ends.push_back(u16(p));
        if (ends.empty()) return g;
        // Each entry in `ends` is the index of a contour's last point, so the last entry plus one
        // is the number of points.
        const unsigned points = ends.back() + 1;
        p += 2 + u16(p);  // skip the hinting instructions
        std::vector<std::uint8_t> flags;
        // Bit 8 says that the next byte counts further points with the same flags: a count of 3
        // covers four points in all. The inner limit keeps an excessive count from overfilling the
        // list, which must match the coordinate arrays.
        while (flags.size() < points) {
            const std::uint8_t f = byte(p++);
            flags.push_back(f);
            if (f & 8) {
                for (unsigned n = byte(p++); n > 0 && flags.size() < points; --n) flags.push_back(f);
            }
        }
        std::vector<int> xs(points), ys(points);
        int v = 0;
        for (unsigned i = 0; i < points; ++i) {
            // Coordinates are stored as steps from the point before. With bit 2 the step is one
            // byte and bit 16 is its sign, so a byte of 30 means +30 with the bit and -30 without.
            // Otherwise bit 16 means no step and no bytes, and its absence a signed 16-bit step.
            if (flags[i] & 2) {
                v += (flags[i] & 16) ? byte(p) : -int(byte(p));
                p += 1;
            } else if (!(flags[i] & 16)) {
                v += s16(p);
                p += 2;
            }
            xs[i] = v;
        }
        // All y steps follow all x steps and start again from 0. Bits 4 and 32 play the parts that
        // 2 and 16 play for x.
        v = 0;
        for (unsigned i = 0; i < points; ++i) {
            if (flags[i] & 4) {
                v += (flags[i] & 32) ? byte(p) : -int(byte(p));
                p += 1;
            } else if (!(flags[i] & 32)) {
                v += s16(p);
                p += 2;
            }
            ys[i] = v;
        }
        // One check after decoding is enough, because reads past the end give 0 while p keeps
        // counting.
        if (p > data_.size()) return failOpt(error, "truncated glyph");
        unsigned first = 0;
        for (unsigned e : ends) {
            // Ends must rise: 3 and 7 give points 0 to 3 and 4 to 7. The point count comes from
            // the last end alone, so a larger one before it would index past the arrays.
            if (e < first || e >= points) return failOpt(error, "bad contour ends");
            std::vector<Point> contour;
            for (unsigned i = first; i <= e; ++i)
                contour.push_back({double(xs[i]), double(ys[i]), (flags[i] & 1) != 0});
            g.contours.push_back(std::move(contour));
            first = e + 1;
        }
        g.hasOutline = true;
        return g;
    }

  private:
    static bool fail(std::string& error, std::string text) {
        error = std::move(text);
        return false;
    }
    static std::optional<Glyph> failOpt(std::string& error, std::string text) {
        error = std::move(text);
        return std::nullopt;
    }
    // Gives 0 past the end of the file, so the decoders can read on and test their position later.
    std::uint8_t byte(std::size_t at) const { return at < data_.size() ? std::uint8_t(data_[at]) : 0; }
    // Font files are big-endian whatever machine this runs on.
    unsigned u16(std::size_t at) const { return unsigned(byte(at)) << 8 | byte(at + 1); }
    // The cast to 16 bits restores the sign: 0xFFFE becomes -2.
    int s16(std::size_t at) const { return std::int16_t(u16(at)); }
    std::size_t u32(std::size_t at) const { return std::size_t(u16(at)) << 16 | u16(at + 2); }

    // Fills cmap_ from a format 4 table, which covers character codes in segments. Each segment
    // has a first and last code, a delta and an optional offset into a glyph list.
    bool readCmap(std::string& error) {
        const std::size_t cmap = tables_["cmap"].first;
        const unsigned count = u16(cmap + 2);
        std::optional<std::size_t> sub;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned platform = u16(cmap + 4 + 8 * i), encoding = u16(cmap + 6 + 8 * i);
            const std::size_t at = cmap + u32(cmap + 8 + 8 * i);
            // Platform 0 is Unicode, and platform 3 with encoding 1 is the Windows form of it. If
            // several such tables have format 4, the last one is used.
            const bool unicode = platform == 0 || (platform == 3 && encoding == 1);
            if (unicode && u16(at) == 4) sub = at;
        }
        if (!sub) return fail(error, "no Unicode format 4 character map");
        const std::size_t s = *sub;
        const unsigned segments = u16(s + 6) / 2;
        // Four parallel arrays with one 16-bit entry per segment. The extra 2 skips a padding word
        // that stands between the ends and the starts.
        const std::size_t ends = s + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                          ranges = deltas + 2 * segments;
        for (unsigned k = 0; k < segments; ++k) {
            const unsigned first = u16(starts + 2 * k), last = u16(ends + 2 * k);
            const int delta = s16(deltas + 2 * k);
            const unsigned range = u16(ranges + 2 * k);
            // 0xFFFF is the code of the closing segment and not a character.
            for (unsigned c = first; c <= last && c != 0xFFFF; ++c) {
                unsigned g;
                if (range == 0) {
                    // The sum wraps at 16 bits: code 32 with a delta of -29 is glyph 3.
                    g = (c + delta) & 0xFFFF;
                } else {
                    // The offset is counted from the place of its own entry in the array, not from
                    // the start of the table. A 0 found there means no glyph and must not have the
                    // delta added.
                    g = u16(ranges + 2 * k + range + 2 * (c - first));
                    if (g != 0) g = (g + delta) & 0xFFFF;
                }
                // Missing codes are left out, so glyphIndex() answers 0 for them and hasGlyph()
                // says no.
                if (g != 0) cmap_[c] = g;
            }
        }
        return true;
    }

    std::vector<char> data_;
    std::map<std::string, std::pair<std::size_t, std::size_t>> tables_;
    std::map<unsigned, unsigned> cmap_;
    unsigned unitsPerEm_ = 0, hMetrics_ = 0, glyphCount_ = 0;
    int ascender_ = 0;
    bool longLoca_ = false;
};

// Writes at most three decimals without trailing zeros: 12.500 becomes "12.5" and 3.000 becomes
// "3". A tiny negative such as -0.0001 would be left as "-0" and is written as "0".
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// One closed path per contour; implied on-curve points sit halfway between two off-curve points.
std::string outlinePath(const Glyph& g, double scale, double dx, double dy) {
    std::ostringstream d;
    // SVG's y runs downwards and the font's upwards, so y is subtracted from dy, the height of the
    // baseline.
    auto pt = [&](const Point& p) { return num(dx + p.x * scale) + "," + num(dy - p.y * scale); };
    for (const auto& contour : g.contours) {
        std::vector<Point> pts;
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const Point& cur = contour[i];
            const Point& next = contour[(i + 1) % contour.size()];
            pts.push_back(cur);
            // After this no two off-curve points are neighbours, not even across the contour's
            // end, so every control point below has an on-curve point after it.
            if (!cur.on && !next.on) pts.push_back({(cur.x + next.x) / 2, (cur.y + next.y) / 2, true});
        }
        const auto first = std::find_if(pts.begin(), pts.end(), [](const Point& p) { return p.on; });
        if (first == pts.end()) continue;
        // A path has to start on the outline, and a contour may begin with a control point.
        std::rotate(pts.begin(), first, pts.end());
        d << "M" << pt(pts[0]);
        // Runs one step past the last point to come back to the start. A curve uses two points,
        // hence the extra ++j: with on, off, on, off the second curve ends at point 0 and the loop
        // is done.
        for (std::size_t j = 1; j <= pts.size(); ++j) {
            const Point& q = pts[j % pts.size()];
            if (q.on) {
                d << "L" << pt(q);
            } else {
                d << "Q" << pt(q) << " " << pt(pts[(j + 1) % pts.size()]);
                ++j;
            }
        }
        d << "Z";
    }
    return d.str();
}

// One size of the font. `base` is the distance in pixels from the top of the line to the baseline,
// and `factor` scales the sheet and the gaps.
struct Resolution {
    const char* suffix;
    int factor, lineHeight, base;
};

struct Options {
    std::string font, out, data, name = "ledFont", face, color = "#ffffff";
    int sheetWidth = 0, sheetHeight = 0;
};

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// Makes one resolution in four steps: measure each glyph, adjust the spacing of a few, place them
// on the sheet, then write the SVG and JSON. The adjustments change offsets and advances only, so
// the outlines already made stay valid. Returns 0, or 1 after printing the reason.
int build(const Font& font, const Options& o, const Resolution& r) {
    // The ascender is made to reach exactly from the baseline to the top of the line: with an
    // ascender of 1050 units and a base of 21, one unit is 0.02 pixels.
    const double scale = double(r.base) / font.ascender();
    const int sheetW = o.sheetWidth * r.factor, sheetH = o.sheetHeight * r.factor;
    const int gap = 2 * r.factor;
    std::string error;

    struct Record {
        int id, x = 0, y = 0, width = 0, height = 0, xadvance = 0, xoffset = 0, yoffset = 0;
        std::string path;
    };
    std::vector<Record> records;
    // Every code gets a record, even a blank one, so that a character's record is found at its
    // code minus 32.
    for (int code = 32; code <= 126; ++code) {
        const auto g = font.glyph(font.glyphIndex(code), error);
        if (!g) {
            std::fprintf(stderr, "ledfont_gen: glyph %d: %s\n", code, error.c_str());
            return 1;
        }
        Record rec;
        rec.id = code;
        rec.xadvance = int(std::lround(g->advance * scale));
        // A code that the face lacks keeps the advance of the missing-glyph box, but the box
        // itself is not drawn.
        if (font.hasGlyph(code) && g->hasOutline) {
            // Edges are rounded outwards so that no part of the outline is cut: 1.3 to 9.2 pixels
            // becomes a box from 1 to 10. Top and bottom are measured downwards from the top of
            // the line.
            const int x0 = int(std::floor(g->xMin * scale)), x1 = int(std::ceil(g->xMax * scale));
            const int top = int(std::floor(r.base - g->yMax * scale));
            const int bottom = int(std::ceil(r.base - g->yMin * scale));
            rec.width = x1 - x0;
            rec.height = bottom - top;
            rec.xoffset = x0;
            rec.yoffset = top;
            // Placed on the sheet below, so keep the outline relative to the glyph box for now.
            rec.path = outlinePath(*g, scale, -x0, r.base - top);
        }
        records.push_back(std::move(rec));
    }

    // A narrow "1" with the space making up the difference: the LED text puts a space before every
    // "1", so a "1" then fills exactly one digit column, drawn where the display's right segments are.
    auto& space = records[' ' - 32];
    auto& one = records['1' - 32];
    const auto& eight = records['8' - 32];
    if (one.width > 0 && eight.width > 0 && one.xoffset > eight.xoffset) {
        // Say "1" starts at 9, "8" starts at 1 and "8" advances 12. The shift is 8, so the space
        // takes 8 and the "1" then starts at 1 and advances 4: together 12 wide, with the stroke
        // still at 9. The space has this width everywhere, not only before a "1".
        const int shift = one.xoffset - eight.xoffset;
        space.xadvance = shift;
        one.xoffset -= shift;
        one.xadvance = eight.xadvance - shift;
    }
    // The face draws "." into the gap between two digits with no advance of its own, so "0.00"
    // read as "000": it gets its own column, a little apart from the digits on both sides.
    auto& dot = records['.' - 32];
    if (dot.width > 0) {
        // At least one pixel on each side, even where the "8" starts at the very edge. With its
        // offset at 3 the side is 1, so a dot 2 wide advances 4.
        const int side = std::max(1, eight.xoffset / 2);
        dot.xoffset = side;
        dot.xadvance = dot.width + 2 * side;
    }

    // Shelf packing in code order; the sheet's size is fixed by the build.
    int penX = gap, penY = gap, shelf = 0;
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << sheetW << "\" height=\"" << sheetH
        << "\" viewBox=\"0 0 " << sheetW << " " << sheetH << "\">\n<g fill=\"" << o.color << "\">\n";
    for (auto& rec : records) {
        // Blank characters take no room on the sheet. Their frames are still written below,
        // because the advance is needed.
        if (rec.width == 0 || rec.height == 0) {
            rec.width = rec.height = 0;
            continue;
        }
        // The row is full, so the next one starts below the tallest glyph of this one. The gap
        // keeps neighbours from bleeding into each other when the sheet is drawn scaled.
        if (penX + rec.width + gap > sheetW) {
            penX = gap;
            penY += shelf + gap;
            shelf = 0;
        }
        // The glyphs are never shrunk to fit. A larger face needs a larger --sheet.
        if (penY + rec.height + gap > sheetH) {
            std::fprintf(stderr, "ledfont_gen: glyphs do not fit a %dx%d sheet\n", sheetW, sheetH);
            return 1;
        }
        rec.x = penX;
        rec.y = penY;
        svg << "<path transform=\"translate(" << rec.x << " " << rec.y << ")\" d=\"" << rec.path << "\"/>\n";
        penX += rec.width + gap;
        shelf = std::max(shelf, rec.height);
    }
    svg << "</g>\n</svg>\n";

    // The ordered form keeps the keys as they are added here, where the plain type would sort
    // them.
    nlohmann::ordered_json data;
    data["info"] = {{"face", o.face},
                    {"size", r.base},
                    {"lineHeight", r.lineHeight},
                    {"base", r.base},
                    {"scale", r.factor},
                    {"sheetWidth", sheetW},
                    {"sheetHeight", sheetH},
                    {"image", o.name + r.suffix + ".png"}};
    auto frames = nlohmann::ordered_json::array();
    nlohmann::ordered_json mapping = nlohmann::ordered_json::object();
    for (const auto& rec : records) {
        frames.push_back({{"id", rec.id},
                          {"x", rec.x},
                          {"y", rec.y},
                          {"width", rec.width},
                          {"height", rec.height},
                          {"sourceX", 0},
                          {"sourceY", 0},
                          {"sourceWidth", rec.width},
                          {"sourceHeight", rec.height},
                          {"xadvance", rec.xadvance},
                          {"xoffset", rec.xoffset},
                          {"yoffset", rec.yoffset}});
        // Taken after the push, so positions count from 1: code 32 maps to 1 and code 126 to 95.
        mapping[std::to_string(rec.id)] = frames.size();
    }
    data["frames"] = std::move(frames);
    data["mapping"] = std::move(mapping);
    data["kernings"] = nlohmann::ordered_json::object();

    const std::string sheetPath = o.out + "/" + o.name + r.suffix + ".svg";
    // Without --data the JSON goes beside the sheet.
    const std::string dataPath = (o.data.empty() ? o.out : o.data) + "/" + o.name + r.suffix + ".json";
    if (!writeFile(sheetPath, svg.str()) || !writeFile(dataPath, data.dump(1) + "\n")) {
        std::fprintf(stderr, "ledfont_gen: cannot write %s or %s\n", sheetPath.c_str(), dataPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Options come as pairs of key and value, in any order. A repeated key takes its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--font")
            o.font = value;
        else if (key == "--out")
            o.out = value;
        else if (key == "--data")
            o.data = value;
        else if (key == "--name")
            o.name = value;
        else if (key == "--face")
            o.face = value;
        else if (key == "--color")
            o.color = value;
        else if (key == "--sheet")
            std::sscanf(value.c_str(), "%dx%d", &o.sheetWidth, &o.sheetHeight);
        else {
            std::fprintf(stderr, "ledfont_gen: unknown option %s\n", key.c_str());
            return 2;
        }
    }
    // This also catches a malformed --sheet: "512x" sets only the width and leaves the height at
    // 0. Wrong usage ends with 2, a failure in the work itself with 1.
    if (o.font.empty() || o.out.empty() || o.sheetWidth <= 0 || o.sheetHeight <= 0) {
        std::fprintf(stderr,
                     "usage: ledfont_gen --font F.ttf --out DIR --sheet WxH [--data DIR --name N --face F "
                     "--color C]\n");
        return 2;
    }
    Font font;
    std::string error;
    if (!font.load(o.font, error)) {
        std::fprintf(stderr, "ledfont_gen: %s\n", error.c_str());
        return 1;
    }
    // Line height and baseline per resolution, as the readouts are laid out.
    const Resolution resolutions[] = {{"", 1, 25, 21}, {"@2x", 2, 50, 41}, {"@4x", 4, 100, 82}};
    // The first failure ends the run, and files already written for smaller sizes stay.
    for (const auto& r : resolutions)
        if (int rc = build(font, o, r)) return rc;
    return 0;
}
