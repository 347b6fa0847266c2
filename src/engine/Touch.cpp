/*
 * Finds the nodes under a point by carrying it down the tree into each node's frame, while
 * toContent carries a point the other way, up through the parents. visiblePoint uses both: it maps
 * sample points out to content and hit tests each one.
 */
#include "engine/Touch.h"

#include "engine/Node.h"

namespace engine {

namespace {

// Collects hit nodes in drawing order; (x, y) is the point in the parent's frame. True when the
// node or one of its descendants is under the point.
bool collect(Node& node, double x, double y, std::vector<Node*>& hits) {
    const NodeState& s = node.state();
    // Zero scales must leave here, because the next lines divide by them.
    if (!s.visible || s.alpha <= 0 || s.scaleX == 0 || s.scaleY == 0) return false;
    // With s.x 100 and scale 2, x 150 becomes 25; with scale -1 it becomes -50, which is how
    // mirroring works.
    const double lx = (x - s.x) / s.scaleX;
    const double ly = (y - s.y) / s.scaleY;
    if (node.kind() != NodeKind::Group) {
        if (!node.contains(lx, ly)) return false;
        hits.push_back(&node);
        return true;
    }
    auto& group = static_cast<Group&>(node);
    const std::size_t at = hits.size();
    hits.push_back(&node);  // placeholder: the group is hit only through a child
    bool any = false;
    // collect() stands before any in the expression so that a hit does not short-circuit the
    // remaining siblings.
    for (std::size_t i = 0; i < group.size(); ++i) any = collect(group.child(i), lx, ly, hits) || any;
    if (!any) hits.erase(hits.begin() + static_cast<std::ptrdiff_t>(at));
    return any;
}

}  // namespace

std::vector<Node*> hitTest(Group& root, double x, double y) {
    std::vector<Node*> hits;
    collect(root, x, y, hits);
    return {hits.rbegin(), hits.rend()};
}

Point toContent(const Node& node, double localX, double localY) {
    // Local 10 at x 5 and scale 2 gives 25; a parent at x 100 and scale 0.5 makes that 112.5.
    Point p{node.x() + localX * node.scaleX(), node.y() + localY * node.scaleY()};
    for (const Node* g = node.parent(); g; g = g->parent()) {
        p.x = g->x() + p.x * g->scaleX();
        p.y = g->y() + p.y * g->scaleY();
    }
    return p;
}

std::optional<Point> visiblePoint(Group& root, const Node& node) {
    double left = 0, top = 0, right = 0, bottom = 0;
    if (!node.localBox(left, top, right, bottom)) return std::nullopt;
    // Samples a 15 by 15 grid that leaves out the edges; i = j = 8 is the exact centre.
    constexpr int kSteps = 16;
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    std::optional<Point> best;
    double bestDistance = 0;
    for (int i = 1; i < kSteps; ++i) {
        for (int j = 1; j < kSteps; ++j) {
            const double lx = left + (right - left) * i / kSteps, ly = top + (bottom - top) * j / kSteps;
            const Point p = toContent(node, lx, ly);
            const auto hits = hitTest(root, p.x, p.y);
            if (hits.empty() || hits.front() != &node) continue;
            const double d = (lx - cx) * (lx - cx) + (ly - cy) * (ly - cy);
            if (!best || d < bestDistance) {
                best = p;
                bestDistance = d;
            }
        }
    }
    return best;
}

}  // namespace engine
