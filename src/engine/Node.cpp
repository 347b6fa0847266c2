/*
 * Keeps the display tree and its property values. The setters pass through Node::set, which stores
 * a value and tells the stage only when something changed and the node has a parent or is the
 * root. Groups own their children and report attaching, removal and reordering. A timed move is
 * stored as a Motion beside its starting coordinate, and the position is worked out from the
 * loop's time on demand. Touches and taps go through a node's listeners in the order they were
 * added, until one returns true.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/Stage.h"

namespace engine {

const char* kindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::Group:
            return "Group";
        case NodeKind::Image:
            return "Image";
        case NodeKind::Text:
            return "Text";
        case NodeKind::Rect:
            return "Rect";
        case NodeKind::Circle:
            return "Circle";
        case NodeKind::LedText:
            return "LedText";
        case NodeKind::Sprite:
            return "Sprite";
        case NodeKind::Polyline:
            return "Polyline";
    }
    return "?";
}

// The table is indexed by the enum's value, so its order must follow Prop. The assertion compares
// only the count: two swapped names would still compile.
const char* propName(Prop prop) {
    static const char* const names[] = {
        "name",    "x",        "y",         "anchorX",   "anchorY", "scaleX",    "scaleY",   "rotation",
        "alpha",   "visible",  "greyscale", "fill",      "width",   "height",    "radius",   "text",
        "font",    "fontSize", "bold",      "align",     "path",    "sheet",     "sequence", "frame",
        "playing", "room",     "points",    "lineWidth", "area",    "unmirrored"};
    static_assert(std::size(names) == static_cast<std::size_t>(Prop::Unmirrored) + 1);
    return names[static_cast<std::size_t>(prop)];
}

namespace {

// True only when the field changed. A value of another type is ignored without conversion, and
// that gives false just as an equal value does.
template <class T>
bool assign(T& field, const PropValue& value) {
    const T* v = std::get_if<T>(&value);
    if (!v || field == *v) return false;
    field = *v;
    return true;
}

}  // namespace

// The first step lands at firstMs itself, hence the + 1. With from 10, by 2, steps 5, firstMs 100
// and everyMs 50, time 99 gives 10, 100 gives 12, 160 gives 14, and from 300 on it stays at 20.
double Motion::at(std::int64_t nowMs) const {
    if (steps <= 0 || nowMs < firstMs) return from;
    // An interval of zero or less counts as 1 ms, which avoids a division by zero.
    const std::int64_t done = std::min(steps, (nowMs - firstMs) / std::max<std::int64_t>(everyMs, 1) + 1);
    return from + by * static_cast<double>(done);
}

// A copy with the moving coordinate set to its place at nowMs. The original keeps the start value,
// and the copy still carries the motion.
NodeState NodeState::at(std::int64_t nowMs) const {
    NodeState s = *this;
    if (motion) s.set(motion->prop, motion->at(nowMs));
    return s;
}

// Returns the stored field. While a timed move runs, X or Y here is where that move started;
// Node::now gives the current place.
PropValue NodeState::get(Prop prop) const {
    switch (prop) {
        case Prop::Name:
            return name;
        case Prop::X:
            return x;
        case Prop::Y:
            return y;
        case Prop::AnchorX:
            return anchorX;
        case Prop::AnchorY:
            return anchorY;
        case Prop::ScaleX:
            return scaleX;
        case Prop::ScaleY:
            return scaleY;
        case Prop::Rotation:
            return rotation;
        case Prop::Alpha:
            return alpha;
        case Prop::Visible:
            return visible;
        case Prop::Greyscale:
            return greyscale;
        case Prop::Fill:
            return fill;
        case Prop::Width:
            return width;
        case Prop::Height:
            return height;
        case Prop::Radius:
            return radius;
        case Prop::Text:
            return text;
        case Prop::Font:
            return font;
        case Prop::FontSize:
            return fontSize;
        case Prop::Bold:
            return bold;
        case Prop::Align:
            return align;
        case Prop::Path:
            return path;
        case Prop::Sheet:
            return sheet;
        case Prop::Sequence:
            return sequence;
        case Prop::Frame:
            return frame;
        case Prop::Playing:
            return playing;
        case Prop::Room:
            return room;
        case Prop::Points:
            return points;
        case Prop::LineWidth:
            return lineWidth;
        case Prop::Area:
            return area;
        case Prop::Unmirrored:
            return unmirrored;
    }
    return 0.0;
}

// Stores without telling the stage or touching the motion. Node::move and NodeState::at depend on
// that; changes that must be seen go through Node::set.
bool NodeState::set(Prop prop, const PropValue& value) {
    switch (prop) {
        case Prop::Name:
            return assign(name, value);
        case Prop::X:
            return assign(x, value);
        case Prop::Y:
            return assign(y, value);
        case Prop::AnchorX:
            return assign(anchorX, value);
        case Prop::AnchorY:
            return assign(anchorY, value);
        case Prop::ScaleX:
            return assign(scaleX, value);
        case Prop::ScaleY:
            return assign(scaleY, value);
        case Prop::Rotation:
            return assign(rotation, value);
        case Prop::Alpha:
            return assign(alpha, value);
        case Prop::Visible:
            return assign(visible, value);
        case Prop::Greyscale:
            return assign(greyscale, value);
        case Prop::Fill:
            return assign(fill, value);
        case Prop::Width:
            return assign(width, value);
        case Prop::Height:
            return assign(height, value);
        case Prop::Radius:
            return assign(radius, value);
        case Prop::Text:
            return assign(text, value);
        case Prop::Font:
            return assign(font, value);
        case Prop::FontSize:
            return assign(fontSize, value);
        case Prop::Bold:
            return assign(bold, value);
        case Prop::Align:
            return assign(align, value);
        case Prop::Path:
            return assign(path, value);
        case Prop::Sheet:
            return assign(sheet, value);
        case Prop::Sequence:
            return assign(sequence, value);
        case Prop::Frame:
            return assign(frame, value);
        case Prop::Playing:
            return assign(playing, value);
        case Prop::Room:
            return assign(room, value);
        case Prop::Points:
            return assign(points, value);
        case Prop::LineWidth:
            return assign(lineWidth, value);
        case Prop::Area:
            return assign(area, value);
        case Prop::Unmirrored:
            return assign(unmirrored, value);
    }
    return false;
}

// --- Node -------------------------------------------------------------------------------------

Node::Node(Stage& stage, NodeKind kind) : stage_(&stage) {
    // The node has no parent yet, so constructors write s_ directly and the stage learns of the
    // finished state when adopt attaches it.
    s_.kind = kind;
    s_.id = stage.nextNodeId();
}

// Runs after the derived part is destroyed, so a group's children have reported themselves gone
// before the group does, and nodeGone can use only what Node itself holds.
Node::~Node() {
    stage_->nodeGone(*this);
}

void Node::set(Prop prop, const PropValue& value, std::int64_t transitionMs) {
    // A set ends a timed move of the property; the renderer is told even when the value equals
    // where the move started, so that it stops there.
    const bool moving = s_.motion && s_.motion->prop == prop;
    // Ended before the stage hears of the change, so the state it reads there no longer carries
    // the move.
    if (moving) s_.motion.reset();
    // Text is the hot path (LED readouts several times a second): compare before building a copy.
    if (!s_.set(prop, value) && !moving) return;
    // A node without a parent changes silently. The root has no parent either, hence the second
    // test.
    if (parent_ || this == &stage_->root()) stage_->nodeChanged(*this, prop, transitionMs);
}

// Meant for X and Y: without a running move of prop, anything other than X reads y.
double Node::now(Prop prop) const {
    if (!s_.motion || s_.motion->prop != prop) return prop == Prop::X ? s_.x : s_.y;
    return s_.motion->at(stage_->loop().nowMs());
}

// Starts a timed move from where the coordinate stands now. Zero or fewer steps start nothing and
// instead stop the running move, whichever coordinate it belongs to.
void Node::move(Motion motion) {
    if (motion.prop != Prop::X && motion.prop != Prop::Y) return;
    const double from = now(motion.prop);
    if (motion.steps <= 0) {
        if (s_.motion) set(s_.motion->prop, now(s_.motion->prop));
        return;
    }
    // One move at a time: a move of the other coordinate ends where it stands.
    if (s_.motion && s_.motion->prop != motion.prop) stopMotion();
    // Overwrites the caller's from, so a new move continues without a jump: if y started at 0 by 3
    // and has made four steps, the next move starts at 12.
    motion.from = from;
    // Written into the state directly: Node::set would report a change of its own, while nodeMoved
    // below covers both the start value and the motion.
    s_.set(motion.prop, from);
    s_.motion = motion;
    if (parent_ || this == &stage_->root()) stage_->nodeMoved(*this);
}

void Node::stopMotion() {
    // now() is evaluated before set clears the motion, so the node stays at the place it had
    // reached.
    if (s_.motion) set(s_.motion->prop, now(s_.motion->prop));
}

void Node::setName(std::string_view name) {
    if (s_.name != name) set(Prop::Name, std::string(name));
}
void Node::setX(double x) {
    set(Prop::X, x);
}
void Node::setY(double y) {
    set(Prop::Y, y);
}
// Two separate changes: the stage can be told twice, and each ends a timed move of its own
// coordinate.
void Node::setPosition(double x, double y) {
    set(Prop::X, x);
    set(Prop::Y, y);
}
void Node::setAnchor(double anchorX, double anchorY) {
    set(Prop::AnchorX, anchorX);
    set(Prop::AnchorY, anchorY);
}
void Node::setScale(double scaleX, double scaleY) {
    set(Prop::ScaleX, scaleX);
    set(Prop::ScaleY, scaleY);
}
void Node::setRotation(double degrees) {
    set(Prop::Rotation, degrees);
}
// Clamped before the comparison, so going from 1.0 to 1.3 counts as no change.
void Node::setAlpha(double alpha) {
    set(Prop::Alpha, std::clamp(alpha, 0.0, 1.0));
}
void Node::setVisible(bool visible) {
    set(Prop::Visible, visible);
}
void Node::setGreyscale(bool greyscale) {
    set(Prop::Greyscale, greyscale);
}
void Node::setFill(Color fill) {
    set(Prop::Fill, fill);
}
void Node::setUnmirrored(bool unmirrored) {
    set(Prop::Unmirrored, unmirrored);
}

// The end of the parent's child list is the front, its beginning the back.
void Node::toFront() {
    if (parent_) parent_->move(*this, true);
}
void Node::toBack() {
    if (parent_) parent_->move(*this, false);
}
// Destroys this node, so no reference to it may be used afterwards. Without a parent, as for the
// root, nothing happens.
void Node::removeSelf() {
    if (parent_) parent_->remove(*this);
}

// Touch and tap listeners take their ids from the same source, which lets removeListener search
// both lists with one id.
ListenerId Node::addTouch(TouchListener listener) {
    const ListenerId id = stage_->nextListenerId();
    touch_.emplace_back(id, std::move(listener));
    return id;
}

ListenerId Node::addTap(TapListener listener) {
    const ListenerId id = stage_->nextListenerId();
    tap_.emplace_back(id, std::move(listener));
    return id;
}

// An id found in neither list is ignored.
void Node::removeListener(ListenerId id) {
    std::erase_if(touch_, [id](const auto& l) { return l.first == id; });
    std::erase_if(tap_, [id](const auto& l) { return l.first == id; });
}

// When called during a dispatch, the listeners still waiting are no longer found and do not run.
void Node::removeListeners() {
    touch_.clear();
    tap_.clear();
}

namespace {

// Listeners may remove their own node or add listeners: each one is called from a copy, and the
// node is looked up again by id before the next.
template <class Event, class List>
bool dispatchTo(Stage& stage, NodeId self, List& list, Event event) {
    // The ids are fixed up front: a listener added during the dispatch first hears the next event,
    // and one removed before its turn is skipped.
    std::vector<ListenerId> ids;
    ids.reserve(list.size());
    for (const auto& l : list) ids.push_back(l.first);
    for (ListenerId id : ids) {
        // list is a member of the node, so it may be read only after this lookup has found the
        // node alive.
        Node* node = stage.node(self);
        if (!node) return false;  // removed by a listener that did not handle the event
        const auto it = std::find_if(list.begin(), list.end(), [id](const auto& l) { return l.first == id; });
        if (it == list.end()) continue;
        // A listener that removes itself would otherwise destroy the function while it is running.
        auto fn = it->second;
        event.target = node;
        if (fn(event)) return true;
    }
    return false;
}

}  // namespace

// A listener may have removed this node whatever the result, so look it up again by id before
// using it after the call.
bool Node::dispatchTouch(TouchEvent event) {
    return dispatchTo(*stage_, id(), touch_, event);
}
bool Node::dispatchTap(TapEvent event) {
    return dispatchTo(*stage_, id(), tap_, event);
}

bool Node::localBox(double& left, double& top, double& right, double& bottom) const {
    double w = s_.width, h = s_.height;
    // A group has no box of its own, so it cannot be hit itself; the outputs stay unset.
    if (s_.kind == NodeKind::Group) return false;
    if (s_.kind == NodeKind::Text) {
        if (w <= 0) {
            std::size_t glyphs = 0;  // UTF-8 code points
            // UTF-8 continuation bytes have the top bits 10 and are not counted, so a two-byte
            // letter is one glyph.
            for (unsigned char c : s_.text) glyphs += (c & 0xC0) != 0x80;
            w = 0.55 * s_.fontSize * static_cast<double>(glyphs);
        }
        if (h <= 0) h = 1.2 * s_.fontSize;
    }
    left = -s_.anchorX * w;
    top = -s_.anchorY * h;
    right = left + w;
    bottom = top + h;
    return w > 0 && h > 0;
}

// Points on the edges count as inside.
bool Node::contains(double localX, double localY) const {
    double l, t, r, b;
    if (!localBox(l, t, r, b)) return false;
    return localX >= l && localX <= r && localY >= t && localY <= b;
}

// With hitByPixels_ set, a point inside the box must also fall on an opaque pixel.
bool Image::contains(double localX, double localY) const {
    double l, t, r, b;
    if (!localBox(l, t, r, b) || localX < l || localX > r || localY < t || localY > b) return false;
    if (!hitByPixels_) return true;
    // The point is passed as fractions of the box, so the displayed size does not matter: 25 in a
    // box from -50 to 50 becomes 0.75. When the stage has no answer for the image, the whole box
    // counts. localBox has already ruled out a zero width or height.
    return stage().opaqueAt(s_.path, (localX - l) / (r - l), (localY - t) / (b - t)).value_or(true);
}

// --- Group ------------------------------------------------------------------------------------

Group::Group(Stage& stage) : Node(stage, NodeKind::Group) {}

// Takes ownership of a new node. The returned reference stays valid when siblings come and go, as
// the list holds pointers, and ends with the node's removal.
template <class T>
T& Group::adopt(std::unique_ptr<T> node) {
    T& ref = *node;
    node->parent_ = this;
    children_.push_back(std::move(node));
    // Told last, so the stage finds the node with its parent set and already in the list.
    stage().nodeAttached(ref);
    return ref;
}

Group& Group::addGroup(std::string_view name) {
    auto g = std::unique_ptr<Group>(new Group(stage()));
    // Set before adopt, so the name arrives with the attached group rather than as a later change.
    g->s_.name = name;
    return adopt(std::move(g));
}
Image& Group::addImage(std::string_view path) {
    return adopt(std::unique_ptr<Image>(new Image(stage(), path)));
}
Text& Group::addText(TextSpec desc) {
    return adopt(std::unique_ptr<Text>(new Text(stage(), std::move(desc))));
}
Rect& Group::addRect(double width, double height) {
    return adopt(std::unique_ptr<Rect>(new Rect(stage(), width, height)));
}
Polyline& Group::addPolyline(double width, double height) {
    return adopt(std::unique_ptr<Polyline>(new Polyline(stage(), width, height)));
}
Circle& Group::addCircle(double radius) {
    return adopt(std::unique_ptr<Circle>(new Circle(stage(), radius)));
}
LedText& Group::addLedText(std::string_view text, std::string_view font) {
    return adopt(std::unique_ptr<LedText>(new LedText(stage(), text, font)));
}
Sprite& Group::addSprite(std::string_view sheet, std::string_view sequence) {
    return adopt(std::unique_ptr<Sprite>(new Sprite(stage(), sheet, sequence)));
}

// Returns the child count when the node is not a direct child; remove and move then do nothing.
std::size_t Group::indexOf(const Node& node) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == &node) return i;
    return children_.size();
}

// Destroys the node and everything below it.
void Group::remove(Node& node) {
    const std::size_t i = indexOf(node);
    if (i == children_.size()) return;
    // The stage hears of it while the node is still whole and in its place.
    stage().nodeRemoved(node);
    // Out of the list first: destroying the subtree may remove other nodes (hosted widgets' content).
    std::unique_ptr<Node> gone = std::move(children_[i]);
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
    // From here on a set on the node is no longer reported, and removeSelf on it does nothing.
    gone->parent_ = nullptr;
    gone.reset();
}

// Looks at the list afresh each round, since destroying one child may remove others.
void Group::clear() {
    while (!children_.empty()) remove(*children_.back());
}

// Moves a child to the end (front) or the beginning of the list. With A B C D, bringing B to the
// front gives index 3 and the order A C D B. A child already there causes no report.
void Group::move(Node& node, bool front) {
    const std::size_t i = indexOf(node);
    if (i == children_.size()) return;
    const std::size_t to = front ? children_.size() - 1 : 0;
    if (i == to) return;
    // Holds the node while its slot is erased; erasing a filled slot would destroy it.
    auto owned = std::move(children_[i]);
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(to), std::move(owned));
    stage().nodeReordered(node, to);
}

// --- kinds ------------------------------------------------------------------------------------

Image::Image(Stage& stage, std::string_view path) : Node(stage, NodeKind::Image) {
    s_.path = path;
    // The image starts at the size the stage gives for its path; setSize can change it later.
    const Size size = stage.imageSize(path);
    s_.width = size.width;
    s_.height = size.height;
}

// A new path also resets the size, so a custom size must be set again afterwards. The same path
// leaves it alone.
void Image::setPath(std::string_view path) {
    if (s_.path == path) return;
    set(Prop::Path, std::string(path));
    const Size size = stage().imageSize(path);
    setSize(size.width, size.height);
}

void Image::setSize(double width, double height) {
    set(Prop::Width, width);
    set(Prop::Height, height);
}

Text::Text(Stage& stage, TextSpec desc) : Node(stage, NodeKind::Text) {
    s_.text = std::move(desc.text);
    s_.font = std::move(desc.font);
    s_.fontSize = desc.size;
    s_.bold = desc.bold;
    s_.align = desc.align;
    s_.room = desc.room;
    // With a width of zero or less, localBox estimates one from the text.
    s_.width = desc.width;  // texts are white by default, legible on the dark backgrounds
}

void Text::setText(std::string_view text) {
    if (s_.text != text) set(Prop::Text, std::string(text));
}
void Text::setFont(std::string_view font) {
    if (s_.font != font) set(Prop::Font, std::string(font));
}
void Text::setFontSize(double size) {
    set(Prop::FontSize, size);
}
void Text::setBold(bool bold) {
    set(Prop::Bold, bold);
}
void Text::setAlign(Align align) {
    set(Prop::Align, align);
}
void Text::setRoom(double room) {
    set(Prop::Room, room);
}

Rect::Rect(Stage& stage, double width, double height) : Node(stage, NodeKind::Rect) {
    s_.width = width;
    s_.height = height;
}

void Rect::setSize(double width, double height) {
    set(Prop::Width, width);
    set(Prop::Height, height);
}

Polyline::Polyline(Stage& stage, double width, double height) : Node(stage, NodeKind::Polyline) {
    s_.width = width;
    s_.height = height;
    // Anchored at the top-left corner, so its box runs from 0 to width and 0 to height.
    s_.anchorX = 0;
    s_.anchorY = 0;
}

void Polyline::setSize(double width, double height) {
    set(Prop::Width, width);
    set(Prop::Height, height);
}
// The points go into a shared constant vector, so changing the line means passing a complete new
// list.
void Polyline::setPoints(std::vector<Vec2> points) {
    set(Prop::Points, PointList(std::make_shared<const std::vector<Vec2>>(std::move(points))));
}
void Polyline::setLineWidth(double width) {
    set(Prop::LineWidth, width);
}
void Polyline::setArea(bool area) {
    set(Prop::Area, area);
}

Circle::Circle(Stage& stage, double radius) : Node(stage, NodeKind::Circle) {
    s_.radius = radius;
}

void Circle::setRadius(double radius) {
    set(Prop::Radius, radius);
}

// Taken from the radius alone; width and height play no part.
bool Circle::localBox(double& left, double& top, double& right, double& bottom) const {
    const double d = 2 * s_.radius;
    left = -s_.anchorX * d;
    top = -s_.anchorY * d;
    right = left + d;
    bottom = top + d;
    return d > 0;
}

// The centre comes from the box, so any anchor works: radius 10 with anchorX 0 gives a box from 0
// to 20 and a centre at 10. The box's corners lie outside the circle.
bool Circle::contains(double localX, double localY) const {
    double l, t, r, b;
    if (!localBox(l, t, r, b)) return false;
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    return std::hypot(localX - cx, localY - cy) <= s_.radius;
}

LedText::LedText(Stage& stage, std::string_view text, std::string_view font)
    : Node(stage, NodeKind::LedText) {
    s_.text = text;
    s_.font = font;
}

// The size stays as it was, so a longer text does not widen the hit box until setSize is called.
void LedText::setText(std::string_view text) {
    if (s_.text != text) set(Prop::Text, std::string(text));
}

void LedText::setSize(double width, double height) {
    set(Prop::Width, width);
    set(Prop::Height, height);
}

Sprite::Sprite(Stage& stage, std::string_view sheet, std::string_view sequence)
    : Node(stage, NodeKind::Sprite) {
    s_.sheet = sheet;
    s_.sequence = sequence;
}

// A new sequence starts at frame 1, as the old frame number belongs to the previous one. Setting
// the same sequence again does not restart it, and the playing flag is untouched either way.
void Sprite::setSequence(std::string_view sequence) {
    if (s_.sequence == sequence) return;
    set(Prop::Sequence, std::string(sequence));
    set(Prop::Frame, 1.0);
}
// Converted because assign takes only a value of the field's exact type. The number is not checked
// against the sequence's length.
void Sprite::setFrame(int frame) {
    set(Prop::Frame, static_cast<double>(frame));
}
// Only sets the flag; the stored frame is not rewound.
void Sprite::play() {
    set(Prop::Playing, true);
}
void Sprite::pause() {
    set(Prop::Playing, false);
}
void Sprite::setSize(double width, double height) {
    set(Prop::Width, width);
    set(Prop::Height, height);
}

}  // namespace engine
