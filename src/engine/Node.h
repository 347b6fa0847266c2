#pragma once
// The retained display tree: groups, images, texts, rectangles, circles, LED texts, sprites and
// polylines (charts).
// Every change of a property goes to the stage's renderer as one small change record, and only
// when the value really changes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/Touch.h"

namespace engine {

class Stage;

using NodeId = std::uint64_t;

enum class NodeKind { Group, Image, Text, Rect, Circle, LedText, Sprite, Polyline };
enum class Align { Left, Center, Right };

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// A polyline's points in its box (0,0 top left); a point with a NaN coordinate breaks the line.
struct Vec2 {
    float x = 0, y = 0;
};
// Shared and immutable, so a change record carries a chart of thousands of points without a copy.
using PointList = std::shared_ptr<const std::vector<Vec2>>;

enum class Prop : std::uint8_t {
    Name,
    X,
    Y,
    AnchorX,
    AnchorY,
    ScaleX,
    ScaleY,
    Rotation,
    Alpha,
    Visible,
    Greyscale,
    Fill,
    Width,
    Height,
    Radius,
    Text,
    Font,
    FontSize,
    Bold,
    Align,
    Path,
    Sheet,
    Sequence,
    Frame,
    Playing,
    Room,
    Points,
    LineWidth,
    Area,
    Unmirrored,
};
using PropValue = std::variant<double, bool, std::string, Color, Align, PointList>;

// A timed move: a position stepping at a steady pace, described once. `by` is added at `firstMs`
// (loop time) and every `everyMs` after, `steps` times in all; until firstMs the value is `from`.
// The model knows the value at any moment without a timer; a renderer draws the steps as one glide.
struct Motion {
    Prop prop = Prop::X;  // X or Y
    double from = 0, by = 0;
    std::int64_t firstMs = 0, everyMs = 10, steps = 0;

    double at(std::int64_t nowMs) const;
    double to() const { return from + by * static_cast<double>(steps); }
    std::int64_t lastMs() const { return firstMs + everyMs * (steps - 1); }
};

const char* kindName(NodeKind kind);
const char* propName(Prop prop);

// Every property of a node as one plain record: what the renderer is told at creation, and what a
// mirror keeps. Fields that a kind does not use keep their start values.
struct NodeState {
    NodeId id = 0;
    NodeKind kind = NodeKind::Group;
    std::string name;
    double x = 0, y = 0;
    double anchorX = 0.5, anchorY = 0.5;
    double scaleX = 1, scaleY = 1;  // negative mirrors
    double rotation = 0;            // degrees
    double alpha = 1;
    bool visible = true;
    bool greyscale = false;
    Color fill;
    double width = 0, height = 0;  // images, rectangles, LED texts, sprites; a text's box (0: natural)
    double radius = 0;             // circles
    std::string text;              // texts and LED texts
    std::string font;
    double fontSize = 0;
    bool bold = false;
    Align align = Align::Center;
    std::string path;             // images
    std::string sheet, sequence;  // sprites
    double frame = 1;             // sprites, 1-based
    bool playing = false;
    double room = 0;               // texts: the widest they may be drawn (0: only the screen limits them)
    PointList points;              // polylines
    double lineWidth = 1;          // polylines
    bool area = false;             // polylines: filled down to the box's bottom instead of stroked
    bool unmirrored = false;       // a map: see Node::setUnmirrored
    std::optional<Motion> motion;  // while set, its property's field holds the value it started from

    PropValue get(Prop prop) const;
    // The state as it stands at nowMs: a moving property at its present value, the motion kept.
    NodeState at(std::int64_t nowMs) const;
    // False when the value is of the wrong type for the property or equals the current one.
    bool set(Prop prop, const PropValue& value);
};

class Node {
  public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    virtual ~Node();

    NodeId id() const { return s_.id; }
    NodeKind kind() const { return s_.kind; }
    const NodeState& state() const { return s_; }
    Stage& stage() const { return *stage_; }
    Group* parent() const { return parent_; }

    const std::string& name() const { return s_.name; }
    // Where the node is now, a timed move included.
    double x() const { return s_.motion ? now(Prop::X) : s_.x; }
    double y() const { return s_.motion ? now(Prop::Y) : s_.y; }
    double scaleX() const { return s_.scaleX; }
    double scaleY() const { return s_.scaleY; }
    double alpha() const { return s_.alpha; }
    bool visible() const { return s_.visible; }

    void setName(std::string_view name);
    void setX(double x);
    void setY(double y);
    void setPosition(double x, double y);
    void setAnchor(double anchorX, double anchorY);
    void setScale(double scaleX, double scaleY);
    void setRotation(double degrees);
    void setAlpha(double alpha);
    void setVisible(bool visible);
    void setGreyscale(bool greyscale);
    void setFill(Color fill);
    // A map or a track, whose east must stay on the right: a right-to-left layout moves it to its
    // mirrored place but does not turn it over. On a group, its content is kept as a whole, about
    // the middle of what it covers (nothing inside is turned on its own then).
    void setUnmirrored(bool unmirrored);
    // The one generic setter; the typed setters above and in the kinds go through it. Setting the
    // property of a timed move ends the move.
    void set(Prop prop, const PropValue& value, std::int64_t transitionMs = 0);

    // Starts a timed move from the property's present value (motion.from is taken from it);
    // steps <= 0 only ends a running one. stopMotion() leaves the property where the move has
    // brought it by now.
    void move(Motion motion);
    void stopMotion();
    const Motion* motion() const { return s_.motion ? &*s_.motion : nullptr; }

    // Moves the node above or below its siblings.
    void toFront();
    void toBack();
    // Removes the node and its subtree from the tree; the node is gone afterwards.
    void removeSelf();

    ListenerId addTouch(TouchListener listener);
    ListenerId addTap(TapListener listener);
    void removeListener(ListenerId id);
    void removeListeners();
    bool hasTouchListeners() const { return !touch_.empty(); }
    bool hasTapListeners() const { return !tap_.empty(); }

    // Dispatch to this node's listeners; true when one of them handled the event.
    bool dispatchTouch(TouchEvent event);
    bool dispatchTap(TapEvent event);

    // The node's own box in its local (unscaled) frame, anchor applied; none for groups. A text
    // without a box is estimated from its length and size, since the core has no font metrics.
    virtual bool localBox(double& left, double& top, double& right, double& bottom) const;
    virtual bool contains(double localX, double localY) const;

  protected:
    Node(Stage& stage, NodeKind kind);
    NodeState s_;

  private:
    friend class Group;
    double now(Prop prop) const;
    Stage* stage_;
    Group* parent_ = nullptr;
    std::vector<std::pair<ListenerId, TouchListener>> touch_;
    std::vector<std::pair<ListenerId, TapListener>> tap_;
};

class Image;
class Text;
class Rect;
class Circle;
class LedText;
class Sprite;
class Polyline;

struct TextSpec {
    std::string text;
    std::string font;  // empty: the system font
    double size = 16;
    bool bold = false;
    Align align = Align::Center;
    double width = 0;  // a box to wrap in; 0 for one line of natural width
    double room = 0;   // one line at most this wide (see Text::setRoom)
};

class Group final : public Node {
  public:
    Group& addGroup(std::string_view name = {});
    Image& addImage(std::string_view path);
    Text& addText(TextSpec desc);
    Rect& addRect(double width, double height);
    Circle& addCircle(double radius);
    LedText& addLedText(std::string_view text, std::string_view font);
    Sprite& addSprite(std::string_view sheet, std::string_view sequence);
    Polyline& addPolyline(double width, double height);

    std::size_t size() const { return children_.size(); }
    Node& child(std::size_t index) const { return *children_[index]; }
    // Position among the siblings, or size() when node is not a child.
    std::size_t indexOf(const Node& node) const;
    // Removes a child with its subtree; a node that is not a child is left alone.
    void remove(Node& node);
    void clear();

  private:
    friend class Node;
    friend class Stage;
    explicit Group(Stage& stage);
    template <class T>
    T& adopt(std::unique_ptr<T> node);
    void move(Node& node, bool front);

    std::vector<std::unique_ptr<Node>> children_;
};

class Image final : public Node {
  public:
    const std::string& path() const { return s_.path; }
    // A new path takes the size of the new picture.
    void setPath(std::string_view path);
    void setSize(double width, double height);
    // Taken by its drawn (opaque) pixels rather than its box, where the front end can tell them
    // (Stage::setOpaqueLookup): a tap on a transparent margin goes to what lies beneath.
    void setHitByPixels(bool on) { hitByPixels_ = on; }
    bool contains(double localX, double localY) const override;

  private:
    friend class Group;
    Image(Stage& stage, std::string_view path);
    bool hitByPixels_ = false;
};

class Text final : public Node {
  public:
    const std::string& text() const { return s_.text; }
    void setText(std::string_view text);
    void setFont(std::string_view font);
    void setFontSize(double size);
    void setBold(bool bold);
    void setAlign(Align align);
    // The widest the line may be drawn, when a neighbour leaves less than the screen does. A wider
    // text is drawn smaller, down to a floor, and cut short only below it (the renderer's rule).
    void setRoom(double room);

  private:
    friend class Group;
    Text(Stage& stage, TextSpec desc);
};

class Rect final : public Node {
  public:
    void setSize(double width, double height);

  private:
    friend class Group;
    Rect(Stage& stage, double width, double height);
};

class Circle final : public Node {
  public:
    void setRadius(double radius);
    bool localBox(double& left, double& top, double& right, double& bottom) const override;
    bool contains(double localX, double localY) const override;

  private:
    friend class Group;
    Circle(Stage& stage, double radius);
};

// Text drawn from a bitmap font's glyphs. The glyph layout is the LED font's business; the node
// carries the text and whatever size that layout gives it.
class LedText final : public Node {
  public:
    const std::string& text() const { return s_.text; }
    void setText(std::string_view text);
    void setSize(double width, double height);

  private:
    friend class Group;
    LedText(Stage& stage, std::string_view text, std::string_view font);
};

// A frame of a sprite sheet's named sequence. Frames advance in the renderer while playing; the
// model keeps the sequence, the frame that was set last and whether it plays.
class Sprite final : public Node {
  public:
    void setSequence(std::string_view sequence);
    void setFrame(int frame);
    void play();
    void pause();
    void setSize(double width, double height);

  private:
    friend class Group;
    Sprite(Stage& stage, std::string_view sheet, std::string_view sequence);
};

// A line through many points, drawn by the renderer as one item in a width x height box: a chart.
// Callers hand it points already thinned to the pixels it covers (engine/Chart.h).
class Polyline final : public Node {
  public:
    void setSize(double width, double height);
    void setPoints(std::vector<Vec2> points);
    void setLineWidth(double width);
    void setArea(bool area);
    std::span<const Vec2> points() const {
        return s_.points ? std::span<const Vec2>(*s_.points) : std::span<const Vec2>();
    }

  private:
    friend class Group;
    Polyline(Stage& stage, double width, double height);
};

}  // namespace engine
