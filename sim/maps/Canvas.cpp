/*
 * Draws filled shapes into an array of RGB bytes, stored row by row from the top left, and packs
 * it into a PNG with zlib. The shapes end in set(), which ignores points outside the picture, and
 * they clip their loops beforehand to save work. Circles and polygons take a pixel when its centre
 * lies inside; there is no blending, so later shapes overwrite earlier ones.
 */
#include "maps/Canvas.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// PNG wants the high byte first: 256 becomes 00 00 01 00.
void putU32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// The length counts the data alone, while the CRC covers type and data. An empty chunk thus has
// length 0 but still a CRC over its type.
void chunk(std::string& out, const char* type, const std::string& data) {
    putU32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    putU32(out, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

// Sizes below 1 become 1, so there is at least one pixel. The cast comes first so that the product
// is not computed in int.
Canvas::Canvas(int width, int height, Rgb fill)
    : w_(std::max(1, width)), h_(std::max(1, height)), px_(static_cast<std::size_t>(w_) * h_ * 3) {
    fillRect(0, 0, w_, h_, fill);
}

void Canvas::set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    auto* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

Rgb Canvas::at(int x, int y) const {
    // Outside the picture the answer is black, the default Rgb.
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
    const auto* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 3];
    return {p[0], p[1], p[2]};
}

void Canvas::fillRect(int x, int y, int w, int h, Rgb c) {
    // The right and bottom edges are exclusive: x = -3 with w = 5 fills columns 0 and 1. A
    // negative size fills nothing.
    const int x0 = std::max(0, x), y0 = std::max(0, y), x1 = std::min(w_, x + w), y1 = std::min(h_, y + h);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) set(xx, yy, c);
}

void Canvas::fillCircle(double cx, double cy, double r, Rgb c) {
    const int y0 = static_cast<int>(std::floor(cy - r)), y1 = static_cast<int>(std::ceil(cy + r));
    const int x0 = static_cast<int>(std::floor(cx - r)), x1 = static_cast<int>(std::ceil(cx + r));
    for (int y = std::max(0, y0); y <= std::min(h_ - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(w_ - 1, x1); ++x)
            if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) set(x, y, c);
}

// Stamps overlapping discs along the line, which gives the round ends. Returns an estimate of the
// pixels examined, 0 when nothing was walked.
std::size_t Canvas::line(double x0, double y0, double x1, double y1, double thickness, Rgb c) {
    const double r = std::max(0.5, thickness / 2);
    const double len = std::hypot(x1 - x0, y1 - y0);
    // Lines far outside the picture are not walked pixel by pixel.
    if (len > 20000) return 0;
    // Only the part within r of the picture is walked (Liang-Barsky on the grown rectangle).
    double from = 0, to = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[] = {-dx, dx, -dy, dy};
    // For a picture 100 wide, r = 1 and a level line from x = -50 to 150, the left side gives t =
    // -49 / -200 = 0.245 and the right side 151 / 200 = 0.755; only that stretch is walked.
    const double q[] = {x0 + r, w_ + r - x0, y0 + r, h_ + r - y0};
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this side, so it is wholly inside or outside it, and dividing
        // by p would fail.
        if (p[i] == 0) {
            if (q[i] < 0) return 0;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) from = std::max(from, t);
        if (p[i] > 0) to = std::min(to, t);
    }
    if (from > to) return 0;
    // Discs sit about half a radius apart, but no closer than half a pixel: thickness 8 and length
    // 100 give 50 steps. A line of no length still gets one step, which also keeps the division
    // below valid.
    const int steps = std::max(1, static_cast<int>(len / std::max(0.5, r / 2)));
    const int first = static_cast<int>(std::floor(from * steps)),
              last = static_cast<int>(std::ceil(to * steps));
    const auto side = static_cast<std::size_t>(2 * r + 2);
    std::size_t work = 0;
    for (int i = first; i <= last; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double x = x0 + dx * t, y = y0 + dy * t;
        if (x < -r || y < -r || x > w_ + r || y > h_ + r) continue;
        fillCircle(x, y, r, c);
        work += side * side;
    }
    return work;
}

// Fills by the even-odd rule, one row at a time; the last point is joined to the first.
void Canvas::fillPolygon(const std::vector<std::pair<double, double>>& points, Rgb c) {
    if (points.size() < 3) return;
    double top = points[0].second, bottom = top;
    for (const auto& p : points) {
        top = std::min(top, p.second);
        bottom = std::max(bottom, p.second);
    }
    for (int y = std::max(0, static_cast<int>(top)); y <= std::min(h_ - 1, static_cast<int>(bottom)); ++y) {
        const double sy = y + 0.5;
        std::vector<double> xs;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto [ax, ay] = points[i];
            const auto [bx, by] = points[(i + 1) % points.size()];
            // Taking one end of the edge and not the other counts a corner shared by two edges
            // once when the outline passes through it. Level edges never match, so by - ay is not
            // zero here.
            if ((ay <= sy && by > sy) || (by <= sy && ay > sy))
                xs.push_back(ax + (sy - ay) / (by - ay) * (bx - ax));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Crossings at 2.3 and 5.6 fill pixels 2 to 5, whose centres run from 2.5 to 5.5.
            const int from = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5)));
            const int to = std::min(w_ - 1, static_cast<int>(std::floor(xs[i + 1] - 0.5)));
            for (int x = from; x <= to; ++x) set(x, y, c);
        }
    }
}

std::string Canvas::png() const {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(h_) * (w_ * 3 + 1));
    for (int y = 0; y < h_; ++y) {
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(&px_[static_cast<std::size_t>(y) * w_ * 3]),
                   static_cast<std::size_t>(w_) * 3);
    }
    // compressBound gives the worst case; compress2 then puts the real length in size, and the
    // spare bytes are cut off.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), Z_BEST_SPEED);
    packed.resize(size);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putU32(header, static_cast<std::uint32_t>(w_));
    putU32(header, static_cast<std::uint32_t>(h_));
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace sim
