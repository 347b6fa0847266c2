// Draws the rider sprite sheet: a cyclist seen from behind (riding up the screen), from the front
// (riding down) and from both sides, each frame a step of the pedal stroke in a 400 x 400 cell,
// trimmed to what is drawn and packed into one sheet. Writes the sheet as SVG (rasterised by the
// asset build) and the frame data as JSON.
//
// sprite_gen --out SHEETDIR [--data JSONDIR] [--name bikeanim] [--sheet 1498x1828]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The mirror transform in main() spells out 400, and the drawing coordinates assume this size, so
// they must change together.
constexpr int kCell = 400;
constexpr double kOutline = 5;  // dark rim around every shape, so the rider reads on any picture

const char* const kInk = "#0b0f14";
const char* const kAccent = "#ff7a3d";
const char* const kAccentDark = "#b9501f";
const char* const kJersey = "#e9eef4";
const char* const kJerseyShade = "#aeb8c4";
const char* const kShorts = "#2a3340";
const char* const kSkin = "#e2b48e";
const char* const kSkinShade = "#b9896a";
const char* const kTyre = "#1b2027";
const char* const kMetal = "#8f9bab";

// A point or an offset in cell pixels, with y growing downwards.
struct P {
    double x, y;
};
P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y};
}
P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y};
}
P operator*(P a, double k) {
    return {a.x * k, a.y * k};
}
double len(P a) {
    return std::hypot(a.x, a.y);
}

// Two decimals with trailing zeros cut, to keep the SVG small. -0.004 would print as "-0.00" and
// is turned into "0".
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// SVG primitives of one cell, with the box of everything drawn so the frame can be trimmed.
class Cell {
  public:
    std::string svg() const { return out_.str(); }
    // The box starts inside out, so the first grow() sets its four sides. It describes the drawing
    // before any mirroring.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;

    // A limb or tube: a round-capped line with a dark rim.
    void limb(P a, P b, double width, const char* color, bool rim = true) {
        // The rim is a wider line painted underneath: a 24 wide limb lies on a 34 wide one,
        // leaving 5 visible on either side.
        if (rim) line(a, b, width + 2 * kOutline, kInk);
        line(a, b, width, color);
    }
    void line(P a, P b, double width, const char* color) {
        out_ << "<line x1=\"" << num(a.x) << "\" y1=\"" << num(a.y) << "\" x2=\"" << num(b.x) << "\" y2=\""
             << num(b.y) << "\" stroke=\"" << color << "\" stroke-width=\"" << num(width)
             << "\" stroke-linecap=\"round\"/>\n";
        // The round caps reach half the width beyond the ends, so growing the box at both ends
        // covers the whole stroke.
        grow(a, width / 2);
        grow(b, width / 2);
    }
    void ring(P c, double r, double width, const char* color) {
        out_ << "<circle cx=\"" << num(c.x) << "\" cy=\"" << num(c.y) << "\" r=\"" << num(r)
             << "\" fill=\"none\" stroke=\"" << color << "\" stroke-width=\"" << num(width) << "\"/>\n";
        // The stroke is centred on the radius, so half of it lies outside: radius 64 with width 22
        // reaches 75.
        grow(c, r + width / 2);
    }
    void disc(P c, double r, const char* color, bool rim = true) {
        // The rim is a larger disc drawn first; passing false ends the recursion after one level.
        if (rim) disc(c, r + kOutline, kInk, false);
        out_ << "<circle cx=\"" << num(c.x) << "\" cy=\"" << num(c.y) << "\" r=\"" << num(r) << "\" fill=\""
             << color << "\"/>\n";
        grow(c, r);
    }
    // A filled closed polygon with a rim, for torsos and helmets.
    void shape(const std::vector<P>& pts, const char* color) {
        std::ostringstream d;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            d << (i ? "L" : "M") << num(pts[i].x) << "," << num(pts[i].y);
            // Half of the 2 * kOutline stroke lies outside the polygon. Round joins keep corners
            // within that distance, so this growth is enough.
            grow(pts[i], kOutline);
        }
        d << "Z";
        // paint-order puts the stroke under the fill, which hides its inner half: the shape keeps
        // its size and shows a rim of kOutline.
        out_ << "<path d=\"" << d.str() << "\" fill=\"" << color << "\" stroke=\"" << kInk
             << "\" stroke-width=\"" << num(2 * kOutline)
             << "\" stroke-linejoin=\"round\" paint-order=\"stroke\"/>\n";
    }
    void shadow(P c, double rx, double ry) {
        out_ << "<ellipse cx=\"" << num(c.x) << "\" cy=\"" << num(c.y) << "\" rx=\"" << num(rx) << "\" ry=\""
             << num(ry) << "\" fill=\"#000000\" fill-opacity=\"0.35\"/>\n";
        // Two opposite corners of the ellipse's box are enough to include it.
        grow({c.x - rx, c.y - ry}, 0);
        grow({c.x + rx, c.y + ry}, 0);
    }

  private:
    // Each primitive must report its extent here, since main() clips the frame to this box and
    // would cut off what was not counted.
    void grow(P p, double r) {
        minX = std::min(minX, p.x - r), maxX = std::max(maxX, p.x + r);
        minY = std::min(minY, p.y - r), maxY = std::max(maxY, p.y + r);
    }
    std::ostringstream out_;
};

// Knee of a two-bone leg from hip to pedal, bending towards +x (the front).
P knee(P hip, P foot, double thigh, double shin) {
    const P v = foot - hip;
    // Limits the distance to what the two bones can span: for 82 and 84 that is 3 to 165.5. This
    // keeps the division away from zero and the acos argument within -1 to 1 when the foot is out
    // of reach.
    const double d = std::clamp(len(v), std::abs(thigh - shin) + 1, thigh + shin - 0.5);
    const double a = std::atan2(v.y, v.x);
    // The law of cosines gives the angle at the hip between the thigh and the line to the foot.
    const double bend = std::acos((thigh * thigh + d * d - shin * shin) / (2 * thigh * d));
    // With y pointing down, subtracting the bend turns the thigh towards +x. A foot 130 straight
    // below the hip puts the knee about 52 forward and 64 down.
    return hip + P{std::cos(a - bend), std::sin(a - bend)} * thigh;
}

// Later shapes cover earlier ones, so the wide rim goes first and the hub last.
void wheel(Cell& c, P hub, double r, double spin) {
    c.ring(hub, r, 12 + 2 * kOutline, kInk);
    c.ring(hub, r, 12, kTyre);
    c.ring(hub, r - 9, 3, kMetal);
    // Four full diameters, 45 degrees apart, make eight spokes.
    for (int i = 0; i < 4; ++i) {
        const double a = spin + i * std::numbers::pi / 4;
        const P d{std::cos(a) * (r - 10), std::sin(a) * (r - 10)};
        c.line(hub - d, hub + d, 2, kMetal);
    }
    c.disc(hub, 6, kMetal, false);
}

// Riding to the right; phase 0..1 is the pedal stroke.
void side(Cell& c, double phase) {
    const double r = 64;
    const P rear{108, 296}, front{292, 296}, bb{188, 300}, seat{166, 190}, headTop{268, 190},
        headLow{276, 222};
    const P hip{166, 174}, shoulder{246, 124}, hand{290, 178}, elbow{268, 154}, head{270, 100};
    const double crank = 32, thigh = 82, shin = 84;
    const double a = phase * 2 * std::numbers::pi;
    // Phase 0 puts the near pedal forward at (220, 300); a quarter stroke later it is at the
    // bottom, (188, 332).
    const P pedal = bb + P{std::cos(a), std::sin(a)} * crank;
    // Half a turn from the near pedal, with the crank centre midway between them.
    const P farPedal = bb - P{std::cos(a), std::sin(a)} * crank;
    // Twice the crank angle, so the body bobs once for each leg's push. Only rider joints get this
    // offset; the pedals, hand and bicycle stay put.
    const double bob = std::sin(2 * a) * 1.5;
    const P lift{0, bob};

    // SVG paints in document order, so the calls run from back to front: shadow, far limbs,
    // wheels, frame, rider, near leg and near arm.
    c.shadow({200, 364}, 150, 9);
    // Far side: leg and crank behind the frame.
    c.limb(bb, farPedal, 7, kMetal);
    // The knee is worked out from the moved hip and the fixed pedal, so the leg stays joined at
    // both ends.
    const P farKnee = knee(hip + lift, farPedal, thigh, shin);
    c.limb(hip + lift, farKnee, 22, kShorts);
    c.limb(farKnee, farPedal, 16, kSkinShade);
    c.limb(farPedal + P{-10, 0}, farPedal + P{14, 2}, 10, kInk, false);
    c.limb(shoulder + lift + P{-6, 4}, elbow + lift + P{-8, 2}, 14, kJerseyShade);
    c.limb(elbow + lift + P{-8, 2}, hand + P{-6, 0}, 11, kSkinShade);

    // A whole pedal stroke turns the wheel by an eighth of a turn, which equals the spoke spacing.
    // The sequence can therefore repeat without a visible jump.
    wheel(c, rear, r, -a / 8);
    wheel(c, front, r, -a / 8);
    // Frame.
    for (auto [p, q] : {std::pair{rear, bb},
                        {rear, seat + P{4, 18}},
                        {seat + P{4, 18}, bb},
                        {bb, headLow},
                        {seat + P{6, 20}, headTop},
                        {headTop, headLow},
                        {headLow, front}})
        c.limb(p, q, 9, kAccent);
    c.limb(seat + P{-18, -4}, seat + P{16, -4}, 9, kInk, false);
    c.limb(headTop, headTop + P{20, -12}, 7, kMetal);
    c.limb(headTop + P{20, -12}, headTop + P{30, 6}, 7, kMetal);
    c.ring(bb, 17, 5, kMetal);

    // Rider.
    c.limb(hip + lift, shoulder + lift, 34, kJersey);
    c.limb(hip + lift + P{6, -10}, shoulder + lift + P{-8, 6}, 8, kAccent, false);
    c.disc(head + lift + P{-6, 18}, 9, kSkin, false);
    c.disc(head + lift, 19, kSkin);
    c.shape({head + lift + P{-24, 4}, head + lift + P{-18, -16}, head + lift + P{2, -24},
             head + lift + P{22, -14}, head + lift + P{24, -4}, head + lift + P{-4, -6}},
            kAccent);
    c.limb(head + lift + P{6, -2}, head + lift + P{18, -1}, 5, kInk, false);
    const P nearKnee = knee(hip + lift, pedal, thigh, shin);
    c.limb(hip + lift, nearKnee, 24, kShorts);
    c.limb(nearKnee, pedal, 17, kSkin);
    c.limb(pedal + P{-10, 0}, pedal + P{14, 2}, 11, kInk, false);
    c.limb(bb, pedal, 7, kMetal);
    c.disc(bb, 6, kMetal, false);
    c.limb(shoulder + lift, elbow + lift, 15, kJersey);
    // The elbow moves with the body, but the hand is held at the handlebar.
    c.limb(elbow + lift, hand, 12, kSkin);
}

// Seen from behind (riding away, up the screen) or from the front (riding towards the viewer).
void facing(Cell& c, double phase, bool fromFront) {
    const double a = phase * 2 * std::numbers::pi;
    // The hips and upper body shift sideways by up to 2 pixels while the feet keep their x.
    const double sway = std::sin(a) * 2;
    // The feet move in opposition: at phase 0.25 this is 26, which puts the left foot at y 330 and
    // the right at 278.
    const double lift = std::sin(a) * 26;
    const P hipL{184 + sway, 206}, hipR{216 + sway, 206};
    const P footL{178, 304 + lift}, footR{222, 304 - lift};
    const double legLength = 104;
    // Treats the leg as two equal bones of 52. bendOut is the height of the triangle they form
    // over the line from hip to foot. At phase 0 that is about 17, so the knee goes 10 outwards
    // and 4 up. For a foot beyond reach the max() gives 0 and only the fixed 4 outwards remains.
    auto kneeOf = [&](P hip, P foot, double side) {
        const P mid = (hip + foot) * 0.5;
        const double bendOut =
            std::sqrt(std::max(0.0, legLength * legLength / 4 - std::pow(len(foot - hip) / 2, 2)));
        return mid + P{side * (4 + bendOut * 0.35), -bendOut * 0.25};
    };

    c.shadow({200, 368}, 44, 8);
    // Wheel edge-on.
    c.shape({{192, 236}, {208, 236}, {210, 300}, {208, 366}, {192, 366}, {190, 300}}, kTyre);
    c.limb({200, 244}, {200, 358}, 3, kMetal, false);
    // The front view shows two fork blades beside the wheel, the rear view a single tube and the
    // saddle.
    if (fromFront) {
        c.limb({188, 200}, {192, 300}, 6, kAccent);
        c.limb({212, 200}, {208, 300}, 6, kAccent);
    } else {
        c.limb({200, 214}, {200, 250}, 10, kAccent);
        c.shape({{184, 210}, {216, 210}, {212, 222}, {188, 222}}, kInk);
    }
    // Legs.
    for (auto [hip, foot, s, skin] :
         {std::tuple{hipL, footL, -1.0, kSkin}, std::tuple{hipR, footR, 1.0, kSkin}}) {
        // s is -1 for the left leg and 1 for the right, so both knees point away from the wheel.
        const P k = kneeOf(hip, foot, s);
        c.limb(hip, k, 23, kShorts);
        c.limb(k, foot, 17, skin);
        c.limb(foot + P{0, -2}, foot + P{0, 10}, 14, kInk, false);
    }
    // From behind, the handlebar is drawn before the torso so that the body covers it; the front
    // view draws it after the torso.
    if (!fromFront) c.limb({164, 188}, {236, 188}, 8, kMetal);
    // Torso, head and arms.
    const P s{sway, 0};
    c.shape({P{178, 214} + s, P{222, 214} + s, P{240, 138} + s, P{224, 124} + s, P{176, 124} + s,
             P{160, 138} + s},
            kJersey);
    if (fromFront) {
        c.limb(P{200, 130} + s, P{200, 206} + s, 3, kJerseyShade, false);
        c.limb(P{170, 150} + s, P{230, 150} + s, 8, kAccent, false);
    } else {
        c.limb(P{200, 132} + s, P{200, 206} + s, 12, kAccent, false);
    }
    c.shape({P{178, 200} + s, P{222, 200} + s, P{226, 222} + s, P{174, 222} + s}, kShorts);
    // The shoulder end follows the sway while the hand end stays fixed on the bar.
    c.limb(P{166, 136} + s, {154, 188}, 14, kJersey);
    c.limb(P{234, 136} + s, {246, 188}, 14, kJersey);
    c.disc({154, 190}, 7, kSkin);
    c.disc({246, 190}, 7, kSkin);
    c.disc(P{200, 102} + s, 20, fromFront ? kSkin : kSkinShade);
    c.shape(
        {P{176, 104} + s, P{180, 84} + s, P{200, 74} + s, P{220, 84} + s, P{224, 104} + s, P{200, 96} + s},
        kAccent);
    if (fromFront) {
        c.limb(P{186, 104} + s, P{214, 104} + s, 7, kInk, false);
        c.limb({150, 190}, {250, 190}, 8, kMetal);
        c.disc({200, 192}, 6, kMetal, false);
        c.limb({200, 196}, {200, 236}, 8, kAccent);
    } else {
        c.limb(P{190, 82} + s, P{190, 96} + s, 3, kAccentDark, false);
        c.limb(P{210, 82} + s, P{210, 96} + s, 3, kAccentDark, false);
    }
}

// trimX, trimY, width and height describe the cut-out within the cell after mirroring; x and y are
// its place on the sheet. The cell's own drawing is never mirrored.
struct Frame {
    std::string name;
    Cell cell;
    bool mirrored = false;
    int trimX = 0, trimY = 0, width = 0, height = 0, x = 0, y = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string out, dataDir, name = "bikeanim";
    int sheetW = 1498, sheetH = 1828;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--out")
            out = value;
        else if (key == "--data")
            dataDir = value;
        else if (key == "--name")
            name = value;
        else if (key == "--sheet")
            std::sscanf(value.c_str(), "%dx%d", &sheetW, &sheetH);
        else {
            std::fprintf(stderr, "sprite_gen: unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: sprite_gen --out DIR [--data DIR] [--name N] [--sheet WxH]\n");
        return 2;
    }

    // cb: riding up (seen from behind), fb: down (front), lb/rb: left and right (sides).
    std::vector<Frame> frames(24);
    // Slots 0 to 3 are cb, 4 to 7 fb, 8 to 15 lb and 16 to 23 rb. The sequences written below
    // count on this layout, so change both together.
    for (int i = 0; i < 4; ++i) {
        frames[i].name = "cb" + std::to_string(i);
        // The phase stops short of 1, which would repeat the picture of phase 0 when the sequence
        // loops.
        facing(frames[i].cell, i / 4.0, false);
        frames[4 + i].name = "fb" + std::to_string(i);
        facing(frames[4 + i].cell, i / 4.0, true);
    }
    for (int i = 0; i < 8; ++i) {
        Frame& left = frames[8 + i];
        left.name = "lb" + std::to_string(i);
        side(left.cell, i / 8.0);
        // The left view is the right-facing drawing, flipped when the sheet is written.
        left.mirrored = true;
        frames[16 + i].name = "rb" + std::to_string(i);
        side(frames[16 + i].cell, i / 8.0);
    }

    const int gap = 2;
    int penX = gap, penY = gap, shelf = 0;
    std::ostringstream svg, defs, body;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Frame& f = frames[i];
        double x0 = f.cell.minX, x1 = f.cell.maxX;
        // Flipping swaps the edges: 100 to 380 becomes 20 to 300. The pair is built from the old
        // values before either variable is overwritten.
        if (f.mirrored) std::tie(x0, x1) = std::pair{kCell - x1, kCell - x0};
        // One spare pixel is kept around the rounded edges, within the cell. Edges at 32.4 and
        // 367.2 give trimX 31 and a right side of 369, so the width is 338.
        f.trimX = std::max(0, int(std::floor(x0)) - 1);
        f.trimY = std::max(0, int(std::floor(f.cell.minY)) - 1);
        f.width = std::min(kCell, int(std::ceil(x1)) + 1) - f.trimX;
        f.height = std::min(kCell, int(std::ceil(f.cell.maxY)) + 1) - f.trimY;
        // A frame that would cross the right edge starts a new row below the tallest frame so far
        // in this one.
        if (penX + f.width + gap > sheetW) {
            penX = gap;
            penY += shelf + gap;
            shelf = 0;
        }
        // Gives up before the output files are opened, so an earlier sheet stays as it was.
        if (penY + f.height + gap > sheetH) {
            std::fprintf(stderr, "sprite_gen: frames do not fit a %dx%d sheet\n", sheetW, sheetH);
            return 1;
        }
        f.x = penX;
        f.y = penY;
        penX += f.width + gap;
        shelf = std::max(shelf, f.height);

        // The clip is in sheet coordinates and keeps a frame from painting over its neighbours.
        defs << "<clipPath id=\"f" << i << "\"><rect x=\"" << f.x << "\" y=\"" << f.y << "\" width=\""
             << f.width << "\" height=\"" << f.height << "\"/></clipPath>\n";
        // Moves the cell so that its trimmed corner lands on (x, y): trimX 31 placed at x 2 is a
        // shift of -29. Transforms apply from right to left, so a mirrored cell is first negated
        // and then moved by 400, turning x into 400 - x.
        body << "<g clip-path=\"url(#f" << i << ")\"><g transform=\"translate(" << f.x - f.trimX << " "
             << f.y - f.trimY << ")" << (f.mirrored ? " translate(400 0) scale(-1 1)" : "") << "\">\n"
             << f.cell.svg() << "</g></g>\n";
    }
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << sheetW << "\" height=\"" << sheetH
        << "\" viewBox=\"0 0 " << sheetW << " " << sheetH << "\">\n<defs>\n"
        << defs.str() << "</defs>\n"
        << body.str() << "</svg>\n";

    nlohmann::ordered_json data;
    auto list = nlohmann::ordered_json::array();
    // sourceX and sourceY say where the trimmed picture sat in its cell, so frames of different
    // sizes can be lined up again.
    for (const Frame& f : frames)
        list.push_back({{"name", f.name},
                        {"x", f.x},
                        {"y", f.y},
                        {"width", f.width},
                        {"height", f.height},
                        {"sourceX", f.trimX},
                        {"sourceY", f.trimY},
                        {"sourceWidth", kCell},
                        {"sourceHeight", kCell}});
    data["frames"] = std::move(list);
    data["sheetContentWidth"] = sheetW;
    data["sheetContentHeight"] = sheetH;
    data["image"] = name + ".png";
    // start counts from 1, so slot 4 of the vector is 5 here.
    data["sequences"] = nlohmann::ordered_json::array({
        {{"name", "up"}, {"start", 1}, {"count", 4}, {"time", 900}, {"loopCount", 0}},
        {{"name", "down"}, {"start", 5}, {"count", 4}, {"time", 900}, {"loopCount", 0}},
        {{"name", "left"}, {"start", 9}, {"count", 8}, {"time", 900}, {"loopCount", 0}},
        {{"name", "right"}, {"start", 17}, {"count", 8}, {"time", 900}, {"loopCount", 0}},
    });

    std::ofstream sheet(out + "/" + name + ".svg", std::ios::binary);
    sheet << svg.str();
    std::ofstream json((dataDir.empty() ? out : dataDir) + "/" + name + ".json", std::ios::binary);
    json << data.dump(1) << "\n";
    // A stream that could not be opened ignores writes and stays failed, so this one test covers
    // opening as well.
    if (!sheet || !json) {
        std::fprintf(stderr, "sprite_gen: cannot write to %s\n", out.c_str());
        return 1;
    }
    return 0;
}
