#pragma once
// A small RGB drawing surface for the stand-in's pictures, written out as PNG.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

class Canvas {
  public:
    Canvas(int width, int height, Rgb fill = {});
    int width() const { return w_; }
    int height() const { return h_; }

    void set(int x, int y, Rgb c);
    Rgb at(int x, int y) const;
    void fillRect(int x, int y, int w, int h, Rgb c);
    void fillCircle(double cx, double cy, double r, Rgb c);
    // A line of the given thickness with round ends; the pixels it looked at.
    std::size_t line(double x0, double y0, double x1, double y1, double thickness, Rgb c);
    void fillPolygon(const std::vector<std::pair<double, double>>& points, Rgb c);

    std::string png() const;

  private:
    int w_, h_;
    std::vector<std::uint8_t> px_;
};

}  // namespace sim
