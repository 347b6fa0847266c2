/*
 * Keeps a copy of the node tree and the widgets from the events it is told, and prints the visible
 * part as indented text. Nodes are found by id and widgets by name; an event about an unknown one
 * is counted in changes_ but otherwise ignored, unless it creates it. A dump walks down from the
 * root: a node prints its line, its children, then the widgets it hosts, and a widget leads back
 * into the nodes of its content group. Timed moves are evaluated at nowMs(), the same moment for
 * stateNow and for node lines in a dump.
 */
#include "engine/Render.h"

#include <algorithm>
#include <cmath>

#include "engine/NumberText.h"

namespace engine {

const char* widgetKindName(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::Button:
            return "Button";
        case WidgetKind::Slider:
            return "Slider";
        case WidgetKind::Checkbox:
            return "Checkbox";
        case WidgetKind::IconBar:
            return "IconBar";
        case WidgetKind::List:
            return "List";
        case WidgetKind::DragValue:
            return "DragValue";
        case WidgetKind::DatePicker:
            return "DatePicker";
        case WidgetKind::ScrollArea:
            return "ScrollArea";
        case WidgetKind::TextField:
            return "TextField";
        case WidgetKind::Window:
            return "Window";
        case WidgetKind::LockWindow:
            return "LockWindow";
        case WidgetKind::Alert:
            return "Alert";
        case WidgetKind::Label:
            return "Label";
        case WidgetKind::ProgressBar:
            return "ProgressBar";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler that
    // checks enum switches can point out a kind missing above.
    return "?";
}

const char* effectName(Effect effect) {
    switch (effect) {
        case Effect::None:
            return "none";
        case Effect::Fade:
            return "fade";
        case Effect::SlideLeft:
            return "slideLeft";
        case Effect::SlideRight:
            return "slideRight";
        case Effect::SlideUp:
            return "slideUp";
    }
    return "?";
}

// Rounds first, then strips zeros from the fixed text: 2.50004 becomes 2.5, then "2.5000", then
// "2.5". The strip stops at the decimal point, so 100 gives "100." and then "100", keeping its own
// zeros.
std::string dumpNumber(double value) {
    double rounded = std::round(value * 10000) / 10000;
    if (rounded == 0) rounded = 0;  // no "-0"
    std::string s = fixedText(rounded, 4);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

void MemoryRenderer::nodeCreated(const NodeState& node, NodeId parent) {
    ++changes_;
    const bool known = nodes_.count(node.id) > 0;
    // Creates the entry when the id is new, which is why known is worked out on the line before.
    Mirror& m = nodes_[node.id];
    m.state = node;
    if (known) return;  // told again (a replay): the place in the tree stands
    m.parent = parent;
    if (parent == 0) {
        root_ = node.id;
    } else if (auto it = nodes_.find(parent); it != nodes_.end()) {
        it->second.children.push_back(node.id);
    }
}

// The duration is unnamed because it is not used: the mirror takes the final value at once, even
// for a timed change.
void MemoryRenderer::nodeChanged(NodeId id, Prop prop, const PropValue& value, std::int64_t) {
    ++changes_;
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    NodeState& s = it->second.state;
    // A running move of the same property ends here, or it would still be evaluated over the value
    // set next. A move of another property goes on.
    if (s.motion && s.motion->prop == prop) s.motion.reset();
    s.set(prop, value);
}

void MemoryRenderer::nodeMoved(NodeId id, const Motion& motion, std::int64_t nowMs) {
    ++changes_;
    // Stands in for the clock when there is none, so it is kept even when the node turns out to be
    // unknown.
    toldMs_ = nowMs;
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    // The property starts at the move's origin; the motion stored beside it is what at() uses to
    // work out later positions.
    it->second.state.set(motion.prop, motion.from);
    it->second.state.motion = motion;
}

std::optional<NodeState> MemoryRenderer::stateNow(NodeId id) const {
    const Mirror* m = node(id);
    if (!m) return std::nullopt;
    return m->state.at(nowMs());
}

void MemoryRenderer::erase(NodeId id) {
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    // Taken out before the entry is erased, since erasing it destroys the child list the recursion
    // still needs.
    const std::vector<NodeId> children = std::move(it->second.children);
    nodes_.erase(it);
    for (NodeId c : children) erase(c);
}

void MemoryRenderer::nodeRemoved(NodeId id) {
    ++changes_;
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    // Only the top of the removed subtree has to be unlinked, as the parents of all deeper nodes
    // go too. This comes before erase(id), which invalidates the iterator.
    if (auto p = nodes_.find(it->second.parent); p != nodes_.end()) std::erase(p->second.children, id);
    erase(id);
}

void MemoryRenderer::nodeReordered(NodeId id, std::size_t index) {
    ++changes_;
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    const auto p = nodes_.find(it->second.parent);
    if (p == nodes_.end()) return;
    auto& siblings = p->second.children;
    // The id leaves the list first, so index counts among the remaining siblings: moving a to 1 in
    // a, b, c leaves b, c and gives b, a, c. An index past the end is cut to the list's size and
    // puts the node last.
    std::erase(siblings, id);
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min(index, siblings.size())), id);
}

void MemoryRenderer::widgetCreated(const WidgetState& widget) {
    ++changes_;
    // widgets_ is unordered, so this list gives dumps a stable order. A widget created again under
    // the same name keeps its place and only has its state replaced.
    if (!widgets_.count(widget.name)) widgetOrder_.push_back(widget.name);
    widgets_[widget.name] = widget;
}

void MemoryRenderer::widgetUpdated(const WidgetState& widget) {
    ++changes_;
    if (auto it = widgets_.find(widget.name); it != widgets_.end()) it->second = widget;
}

void MemoryRenderer::widgetDestroyed(const std::string& name) {
    ++changes_;
    widgets_.erase(name);
    // Both containers must hold the same names, because dumpHosted looks up each listed name with
    // at(), which throws when it is missing.
    std::erase(widgetOrder_, name);
}

void MemoryRenderer::sceneTransition(const SceneTransition& transition) {
    ++changes_;
    lastTransition_ = transition;
    ++transitionCount_;
}

const MemoryRenderer::Mirror* MemoryRenderer::node(NodeId id) const {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

const WidgetState* MemoryRenderer::widget(const std::string& name) const {
    const auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : &it->second;
}

namespace {

std::string quoted(const std::string& s) {
    return '"' + s + '"';
}

std::string valueText(const WidgetValue& v) {
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const double* d = std::get_if<double>(&v)) return dumpNumber(*d);
    if (const std::string* s = std::get_if<std::string>(&v)) return quoted(*s);
    std::string out = "[";
    for (const auto& s : std::get<std::vector<std::string>>(v)) {
        // More than the opening bracket means an element is already there, so a comma is due: a
        // and b give ["a","b"].
        if (out.size() > 1) out += ',';
        out += quoted(s);
    }
    return out + ']';
}

// Layout details and empty values stay out of dumps, so that goldens show what the user sees.
bool skippedInDump(const std::string& key, const WidgetValue& value) {
    static const char* const layout[] = {"x", "y", "width", "height", "fontSize", "visible", "content"};
    for (const char* k : layout)
        if (key == k) return true;
    // False counts as empty and is left out, while a number is printed even when it is 0. A list
    // is left out when all its elements are empty, which includes a list with none.
    if (const bool* b = std::get_if<bool>(&value)) return !*b;
    if (const std::string* s = std::get_if<std::string>(&value)) return s->empty();
    if (const auto* v = std::get_if<std::vector<std::string>>(&value))
        return std::all_of(v->begin(), v->end(), [](const std::string& e) { return e.empty(); });
    return false;
}

// The content group's id is stored as a number property; 0 means the widget has none.
NodeId contentOf(const WidgetState& w) {
    const auto it = w.props.find("content");
    if (it == w.props.end()) return 0;
    const double* d = std::get_if<double>(&it->second);
    return d ? static_cast<NodeId>(*d) : 0;
}

// A widget is shown unless visible is present and false; a value of another type counts as shown.
bool widgetShown(const WidgetState& w) {
    const auto it = w.props.find("visible");
    if (it == w.props.end()) return true;
    const bool* b = std::get_if<bool>(&it->second);
    return !b || *b;
}

}  // namespace

void MemoryRenderer::dumpNode(std::string& out, NodeId id, int depth) const {
    const Mirror* m = node(id);
    if (!m) return;
    // Visibility, alpha and position are all read from this evaluated copy, so a node in the
    // middle of a move prints where it is now.
    const NodeState s = m->state.at(nowMs());
    if (!s.visible || s.alpha <= 0) return;
    if (contents_.count(id)) return;  // printed under its widget
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += kindName(s.kind);
    if (!s.name.empty()) line += ' ' + s.name;
    line += ' ' + dumpNumber(s.x) + ',' + dumpNumber(s.y);
    switch (s.kind) {
        case NodeKind::Image:
            // A downloaded picture lies outside the assets: its name is what tells it apart.
            line +=
                ' ' + (s.path.empty() || s.path[0] != '/' ? s.path : s.path.substr(s.path.rfind('/') + 1));
            break;
        case NodeKind::Text:
        case NodeKind::LedText:
            line += ' ' + quoted(s.text);
            break;
        case NodeKind::Rect:
            line += ' ' + dumpNumber(s.width) + 'x' + dumpNumber(s.height);
            break;
        case NodeKind::Circle:
            line += " r=" + dumpNumber(s.radius);
            break;
        case NodeKind::Sprite:
            line += ' ' + s.sheet + '/' + s.sequence + " frame=" + dumpNumber(s.frame);
            if (s.playing) line += " playing";
            break;
        case NodeKind::Polyline:
            // The line's reach, not its points: a golden would otherwise hold every chart.
            line += ' ' + dumpNumber(s.width) + 'x' + dumpNumber(s.height) +
                    " points=" + dumpNumber(s.points ? static_cast<double>(s.points->size()) : 0) +
                    (s.area ? " area" : "");
            break;
        case NodeKind::Group:
            break;
    }
    // From here on only values that differ from the defaults are added, which keeps ordinary lines
    // short.
    if (s.scaleX != 1 || s.scaleY != 1) line += " scale=" + dumpNumber(s.scaleX) + ',' + dumpNumber(s.scaleY);
    if (s.rotation != 0) line += " rotation=" + dumpNumber(s.rotation);
    if (s.alpha != 1) line += " alpha=" + dumpNumber(s.alpha);
    if (s.greyscale) line += " grey";
    if (s.unmirrored) line += " unmirrored";
    out += line + '\n';
    // Children come before hosted widgets, both one level deeper than this node.
    for (NodeId c : m->children) dumpNode(out, c, depth + 1);
    dumpHosted(out, id, depth + 1);
}

void MemoryRenderer::dumpHosted(std::string& out, NodeId host, int depth) const {
    for (const std::string& name : widgetOrder_) {
        const WidgetState& w = widgets_.at(name);
        if (w.host == host) dumpWidget(out, w, depth);
    }
}

void MemoryRenderer::dumpWidget(std::string& out, const WidgetState& w, int depth) const {
    if (!widgetShown(w)) return;
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += widgetKindName(w.kind);
    line += ' ' + w.name;
    const auto num = [&](const char* key) {
        const auto it = w.props.find(key);
        const double* d = it == w.props.end() ? nullptr : std::get_if<double>(&it->second);
        // A position that is absent or not a number prints as 0.
        return dumpNumber(d ? *d : 0);
    };
    line += ' ' + num("x") + ',' + num("y");
    const auto secure = w.props.find("secure");
    const bool masked =
        secure != w.props.end() && std::get_if<bool>(&secure->second) && std::get<bool>(secure->second);
    for (const auto& [key, value] : w.props) {
        if (skippedInDump(key, value)) continue;
        if (masked && key == "text") {
            // One star for each byte, so a secure text of "abcd" prints as "****": its length
            // shows, its characters do not.
            line += " text=" + quoted(std::string(std::get<std::string>(value).size(), '*'));
            continue;
        }
        line += ' ' + key + '=' + valueText(value);
    }
    out += line + '\n';
    if (const NodeId content = contentOf(w)) {
        if (const Mirror* m = node(content); m && m->state.visible && m->state.alpha > 0) {
            // The group gets no line of its own. Its children are walked directly because dumpNode
            // returns at once for an id in contents_.
            for (NodeId c : m->children) dumpNode(out, c, depth + 1);
            dumpHosted(out, content, depth + 1);
        }
    }
}

std::string MemoryRenderer::dump() const {
    // Has to be complete before the walk starts, as a content group may be reached before its
    // widget. Hidden widgets are included, so their content does not turn up at its place in the
    // tree instead.
    contents_.clear();
    for (const auto& [name, w] : widgets_)
        if (const NodeId c = contentOf(w)) contents_.insert(c);
    std::string out;
    dumpNode(out, root_, 0);
    dumpHosted(out, 0, 0);  // overlay widgets, above everything
    return out;
}

}  // namespace engine
