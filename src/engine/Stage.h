#pragma once
// The stage: the content area, the root of the display tree with its scene and overlay layers, the
// widget package, touch dispatch, timed transitions and the one renderer that watches it all.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Render.h"
#include "engine/Touch.h"

namespace engine {

class Widgets;

using ImageSizeLookup = std::function<std::optional<Size>(std::string_view path)>;
// Whether a picture is drawn (opaque) at (u, v), its box's share from the top-left (0 to 1);
// absent when the front end cannot tell.
using OpaqueLookup = std::function<std::optional<bool>(std::string_view path, double u, double v)>;

// A timed change of some of a node's properties. The model takes the final values at once and the
// renderer animates towards them over timeMs; onComplete runs on the loop when the time is up
// (not at all when the node is removed or its transitions are cancelled first).
struct Transition {
    std::optional<double> x, y, scaleX, scaleY, rotation, alpha;
    std::int64_t timeMs = 0;
    std::function<void()> onComplete;
};

class Stage {
  public:
    Stage(Loop& loop, double width, double height);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    double width() const { return width_; }
    double height() const { return height_; }
    Loop& loop() const { return loop_; }

    Group& root() { return *root_; }
    Group& sceneLayer() { return *scenes_; }  // scene groups, managed by the composer
    Group& overlay() { return *overlay_; }    // above the scenes: widgets' own content
    Widgets& widgets() { return *widgets_; }

    // Image sizes by path ("images/bg.jpg"); unknown pictures are 0 x 0.
    void setImageSizes(ImageSizeLookup lookup) { imageSizes_ = std::move(lookup); }
    // The front end's pixels, for pictures hit by what they draw (Image::setHitByPixels).
    void setOpaqueLookup(OpaqueLookup lookup) { opaque_ = std::move(lookup); }
    std::optional<bool> opaqueAt(std::string_view path, double u, double v) const {
        return opaque_ ? opaque_(path, u, v) : std::nullopt;
    }
    Size imageSize(std::string_view path) const;

    // One observer at a time; a new one is first told about every node and widget that exists.
    void setObserver(RenderObserver* observer);
    RenderObserver* observer() const { return observer_; }

    void transition(Node& node, Transition t);
    void cancelTransitions(Node& node);

    // Calls fn after each change of one of node's properties (one watcher a node; none ends it).
    // For state that others change by hand, such as whether an overlay is shown.
    void watch(Node& node, std::function<void(Prop)> fn);

    // Input in content coordinates. With touch focus, every later phase of that touch goes to the
    // focused node only; the focus ends by itself once the ended or cancelled phase was delivered.
    // Otherwise nodes under the point get it topmost first until one handles it, and the runtime
    // listeners get what no node handled. While a modal window or alert is up, touches that begin
    // are dropped.
    void touch(double x, double y, Phase phase, int touchId = 0);
    void tap(double x, double y);
    // What a finger does: began and ended at one point, then the tap.
    void fingerTap(double x, double y);
    void setFocus(Node* node, int touchId = 0);
    Node* focus(int touchId = 0) const;
    ListenerId addRuntimeTouch(TouchListener listener);
    ListenerId addRuntimeTap(TapListener listener);
    void removeRuntimeListener(ListenerId id);

    Node* node(NodeId id) const;
    // The first node of that name in drawing order, for scripts and tests.
    Node* find(std::string_view name) const;

    // Called by the nodes themselves.
    NodeId nextNodeId() { return nextNodeId_++; }
    ListenerId nextListenerId() { return nextListenerId_++; }
    void nodeAttached(Node& node);
    void nodeChanged(Node& node, Prop prop, std::int64_t transitionMs);
    void nodeMoved(Node& node);
    void nodeReordered(Node& node, std::size_t index);
    void nodeRemoved(Node& node);  // before the subtree goes
    void nodeGone(Node& node);     // from each node's destructor

  private:
    struct TouchTrack {
        double xStart = 0, yStart = 0;
        NodeId focus = 0;
        bool blocked = false;
    };
    void announce(const Node& node);

    Loop& loop_;
    double width_, height_;
    RenderObserver* observer_ = nullptr;
    ImageSizeLookup imageSizes_;
    OpaqueLookup opaque_;
    NodeId nextNodeId_ = 1;
    ListenerId nextListenerId_ = 1;
    bool tearingDown_ = false;
    std::unordered_map<NodeId, Node*> nodes_;
    std::unique_ptr<Group> root_;
    Group* scenes_ = nullptr;
    Group* overlay_ = nullptr;
    std::unique_ptr<Widgets> widgets_;
    std::map<int, TouchTrack> touches_;
    std::vector<std::pair<ListenerId, TouchListener>> runtimeTouch_;
    std::vector<std::pair<ListenerId, TapListener>> runtimeTap_;
    std::unordered_map<NodeId, std::vector<TimerId>> transitions_;
    std::unordered_map<NodeId, std::function<void(Prop)>> watchers_;
};

}  // namespace engine
