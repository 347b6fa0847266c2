#pragma once
// The renderer contract: the change stream the core emits to exactly one observer, and an
// in-memory observer that mirrors it and prints what is visible as text (tests, headless runner).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "engine/Loop.h"
#include "engine/Node.h"

namespace engine {

enum class WidgetKind {
    Button,
    Slider,
    Checkbox,
    IconBar,
    List,
    DragValue,
    DatePicker,
    ScrollArea,
    TextField,
    Window,
    LockWindow,
    Alert,
    Label,
    ProgressBar,
};
const char* widgetKindName(WidgetKind kind);

using WidgetValue = std::variant<bool, double, std::string, std::vector<std::string>>;

// A widget as the renderer sees it: its kind, where it is hosted (0: the overlay above the
// scenes, otherwise a display group it sits in) and its properties by name, sorted.
struct WidgetState {
    std::string name;
    WidgetKind kind = WidgetKind::Button;
    NodeId host = 0;
    std::map<std::string, WidgetValue> props;
};

enum class Effect { None, Fade, SlideLeft, SlideRight, SlideUp };
const char* effectName(Effect effect);

struct SceneTransition {
    std::string from, to;  // navigation keys; from is empty for the first scene
    NodeId fromGroup = 0, toGroup = 0;
    Effect effect = Effect::None;
    std::int64_t ms = 0;
};

class RenderObserver {
  public:
    virtual ~RenderObserver() = default;
    // A new node, last among its parent's children.
    virtual void nodeCreated(const NodeState& node, NodeId parent) = 0;
    // A timed change (transitionMs > 0) is already final in the model; the renderer animates to it.
    virtual void nodeChanged(NodeId id, Prop prop, const PropValue& value, std::int64_t transitionMs) = 0;
    // A timed move of a position, told once at loop time nowMs; it runs until an untimed change
    // of that property (which puts the node where the model has it) or the node's removal.
    virtual void nodeMoved(NodeId id, const Motion& motion, std::int64_t nowMs) = 0;
    // The node and its whole subtree are gone.
    virtual void nodeRemoved(NodeId id) = 0;
    virtual void nodeReordered(NodeId id, std::size_t index) = 0;
    virtual void widgetCreated(const WidgetState& widget) = 0;
    virtual void widgetUpdated(const WidgetState& widget) = 0;
    virtual void widgetDestroyed(const std::string& name) = 0;
    virtual void sceneTransition(const SceneTransition& transition) = 0;
};

// Number text for dumps: up to four decimals, no trailing zeros.
std::string dumpNumber(double value);

// Timed moves are evaluated at the time of the loop given (virtual time in tests and the headless
// runner); without one, at the time they were told.
class MemoryRenderer final : public RenderObserver {
  public:
    explicit MemoryRenderer(const Loop* clock = nullptr) : clock_(clock) {}

    struct Mirror {
        NodeState state;
        NodeId parent = 0;
        std::vector<NodeId> children;
    };

    void nodeCreated(const NodeState& node, NodeId parent) override;
    void nodeChanged(NodeId id, Prop prop, const PropValue& value, std::int64_t transitionMs) override;
    void nodeMoved(NodeId id, const Motion& motion, std::int64_t nowMs) override;
    void nodeRemoved(NodeId id) override;
    void nodeReordered(NodeId id, std::size_t index) override;
    void widgetCreated(const WidgetState& widget) override;
    void widgetUpdated(const WidgetState& widget) override;
    void widgetDestroyed(const std::string& name) override;
    void sceneTransition(const SceneTransition& transition) override;

    const Mirror* node(NodeId id) const;
    // A node's state as it stands now, timed moves included.
    std::optional<NodeState> stateNow(NodeId id) const;
    const WidgetState* widget(const std::string& name) const;
    // Only the latest is kept: a long session navigates without end.
    const std::optional<SceneTransition>& lastTransition() const { return lastTransition_; }
    std::size_t transitionCount() const { return transitionCount_; }
    std::size_t nodeCount() const { return nodes_.size(); }
    std::size_t changeCount() const { return changes_; }

    // The visible tree as indented text, one line per node or widget: kind, name, position and
    // what it shows. Invisible and fully transparent nodes are left out with their subtrees; a
    // widget is printed where it is hosted, and a widget's own content group under the widget.
    std::string dump() const;

  private:
    std::int64_t nowMs() const { return clock_ ? clock_->nowMs() : toldMs_; }
    void erase(NodeId id);
    void dumpNode(std::string& out, NodeId id, int depth) const;
    void dumpWidget(std::string& out, const WidgetState& w, int depth) const;
    void dumpHosted(std::string& out, NodeId host, int depth) const;

    std::unordered_map<NodeId, Mirror> nodes_;
    NodeId root_ = 0;
    std::vector<std::string> widgetOrder_;
    std::unordered_map<std::string, WidgetState> widgets_;
    std::optional<SceneTransition> lastTransition_;
    std::size_t transitionCount_ = 0;
    std::size_t changes_ = 0;
    const Loop* clock_;
    std::int64_t toldMs_ = 0;
    mutable std::unordered_set<NodeId> contents_;  // widgets' own content groups, during dump()
};

}  // namespace engine
