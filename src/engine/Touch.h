#pragma once

#include <optional>
// Touch and tap events as the display tree's listeners receive them, and the hit test that finds
// which nodes lie under a point (topmost first).

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class Node;
class Group;

enum class Phase { Began, Moved, Ended, Cancelled };

struct TouchEvent {
    Phase phase = Phase::Began;
    double x = 0, y = 0;            // content coordinates
    double xStart = 0, yStart = 0;  // where this touch began
    int touchId = 0;
    Node* target = nullptr;  // the node whose listener is called; null for runtime listeners
};

struct TapEvent {
    double x = 0, y = 0;
    int numTaps = 1;
    Node* target = nullptr;
};

// A listener returns true when it handled the event, which stops propagation to nodes beneath.
using TouchListener = std::function<bool(const TouchEvent&)>;
using TapListener = std::function<bool(const TapEvent&)>;
using ListenerId = std::uint64_t;

// Nodes under (x, y), topmost first: later children above earlier ones, children above their group.
// A group is under the point when one of its visible descendants is. Invisible nodes and nodes with
// alpha 0 are never hit, nor is anything inside them. Position, anchor and scale (mirroring too) are
// respected; rotation is ignored, so a rotated node is hit as if it were upright.
std::vector<Node*> hitTest(Group& root, double x, double y);

struct Point {
    double x = 0, y = 0;
};
// Where a point of the node's own frame (its position is 0, 0) lies in content coordinates.
Point toContent(const Node& node, double localX = 0, double localY = 0);
// Where a finger would touch the node and reach it first: the point of its own box nearest the
// box's centre that nothing above covers. Absent for groups, hidden nodes and covered ones.
std::optional<Point> visiblePoint(Group& root, const Node& node);

}  // namespace engine
