#include "engine/Touch.h"

#include "engine/Node.h"

namespace engine {

namespace {

// Collects hit nodes in drawing order; (x, y) is the point in the parent's frame. True when the
// node or one of its descendants is under the point.
bool collect(Node& node, double x, double y, std::vector<Node*>& hits) {
    const NodeState& s = node.state();
    if (!s.visible || s.alpha <= 0 || s.scaleX == 0 || s.scaleY == 0) return false;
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

}  // namespace engine
