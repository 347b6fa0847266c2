/*
 * Keeps the display tree and passes its changes to the observer, sends touches and taps to the
 * nodes under them, and holds the completion timers of transitions. Nodes report to the stage,
 * which forwards each report when an observer is set. Work that outlasts a callback is keyed by
 * node id and looked up again, because a listener may remove nodes while it runs.
 */
#include "engine/Stage.h"

#include <algorithm>

#include "engine/Widgets.h"

namespace engine {

Stage::Stage(Loop& loop, double width, double height) : loop_(loop), width_(width), height_(height) {
    root_.reset(new Group(*this));
    root_->setName("root");
    // The root is entered in the id table by hand. The overlay is added after the scenes because
    // later children lie above earlier ones.
    nodes_[root_->id()] = root_.get();
    scenes_ = &root_->addGroup("scenes");
    overlay_ = &root_->addGroup("overlay");
    // Groups have no box of their own, so their anchors never matter; layers start at the origin.
    widgets_ = std::make_unique<Widgets>(*this);
}

// The order matters. The observer is dropped first, so it hears nothing of the teardown, and the
// widgets are cleared while the tree still stands. Deleting the root then runs each node's
// destructor, which calls nodeGone; tearingDown_ makes that return at once. The Widgets object
// itself goes last.
Stage::~Stage() {
    observer_ = nullptr;
    widgets_->clearAll();
    for (const auto& [id, timers] : transitions_)
        for (TimerId t : timers) loop_.cancel(t);
    transitions_.clear();
    tearingDown_ = true;
    root_.reset();
    widgets_.reset();
}

Size Stage::imageSize(std::string_view path) const {
    if (!imageSizes_) return {};
    return imageSizes_(path).value_or(Size{});
}

// Tells a parent before its children, so the observer already knows the parent id each child
// names. A move under way is told again after its node, stamped with the present loop time.
void Stage::announce(const Node& node) {
    observer_->nodeCreated(node.state(), node.parent() ? node.parent()->id() : 0);
    if (const Motion* m = node.motion()) observer_->nodeMoved(node.id(), *m, loop_.nowMs());
    if (node.kind() != NodeKind::Group) return;
    const auto& g = static_cast<const Group&>(node);
    for (std::size_t i = 0; i < g.size(); ++i) announce(g.child(i));
}

void Stage::setObserver(RenderObserver* observer) {
    observer_ = observer;
    if (!observer_) return;
    // Nodes come before widgets, because a widget's state names its host group by id.
    announce(*root_);
    widgets_->replay(*observer_);
}

void Stage::nodeAttached(Node& node) {
    nodes_[node.id()] = &node;
    if (observer_) observer_->nodeCreated(node.state(), node.parent() ? node.parent()->id() : 0);
}

void Stage::nodeChanged(Node& node, Prop prop, std::int64_t transitionMs) {
    // The observer hears of the change before the watcher runs, so changes the watcher makes in
    // turn reach it afterwards, in order.
    if (observer_) observer_->nodeChanged(node.id(), prop, node.state().get(prop), transitionMs);
    if (watchers_.empty()) return;
    if (const auto it = watchers_.find(node.id()); it != watchers_.end()) {
        const auto fn = it->second;  // it may watch no more once called
        fn(prop);
    }
}

void Stage::nodeMoved(Node& node) {
    if (observer_ && node.motion()) observer_->nodeMoved(node.id(), *node.motion(), loop_.nowMs());
}

void Stage::watch(Node& node, std::function<void(Prop)> fn) {
    if (fn) {
        watchers_[node.id()] = std::move(fn);
    } else {
        watchers_.erase(node.id());
    }
}

void Stage::nodeReordered(Node& node, std::size_t index) {
    if (observer_) observer_->nodeReordered(node.id(), index);
}

void Stage::nodeRemoved(Node& node) {
    if (observer_) observer_->nodeRemoved(node.id());
}

// Drops what is kept under this id: the table entry, the watcher and the pending completion
// timers, so no onComplete runs for a node that is gone. A group also tells the widgets, as some
// may be hosted in it.
void Stage::nodeGone(Node& node) {
    if (tearingDown_) return;
    const NodeId id = node.id();
    nodes_.erase(id);
    watchers_.erase(id);
    // A touch whose focused node goes keeps its (dead) focus: the rest of it reaches no other node.
    if (auto it = transitions_.find(id); it != transitions_.end()) {
        for (TimerId t : it->second) loop_.cancel(t);
        transitions_.erase(it);
    }
    if (node.kind() == NodeKind::Group) widgets_->hostGone(id);
}

Node* Stage::node(NodeId id) const {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second;
}

namespace {

// Searches depth first, testing a group before its children, so a group wins over a descendant of
// the same name.
Node* findIn(Node& node, std::string_view name) {
    if (node.name() == name) return &node;
    if (node.kind() != NodeKind::Group) return nullptr;
    auto& g = static_cast<Group&>(node);
    for (std::size_t i = 0; i < g.size(); ++i)
        if (Node* hit = findIn(g.child(i), name)) return hit;
    return nullptr;
}

}  // namespace

Node* Stage::find(std::string_view name) const {
    return findIn(*root_, name);
}

// --- transitions ------------------------------------------------------------------------------

void Stage::transition(Node& node, Transition t) {
    // A negative time counts as zero. The completion still goes through the loop then, rather than
    // being called from here.
    const std::int64_t ms = std::max<std::int64_t>(t.timeMs, 0);
    if (t.x) node.set(Prop::X, *t.x, ms);
    if (t.y) node.set(Prop::Y, *t.y, ms);
    if (t.scaleX) node.set(Prop::ScaleX, *t.scaleX, ms);
    if (t.scaleY) node.set(Prop::ScaleY, *t.scaleY, ms);
    if (t.rotation) node.set(Prop::Rotation, *t.rotation, ms);
    if (t.alpha) node.set(Prop::Alpha, std::clamp(*t.alpha, 0.0, 1.0), ms);
    if (!t.onComplete) return;
    const NodeId id = node.id();
    // The callback needs its own timer id, which exists only once after() has returned, so both
    // share a cell that is filled afterwards.
    auto timer = std::make_shared<TimerId>(0);
    *timer = loop_.after(ms, [this, id, timer, done = std::move(t.onComplete)] {
        // The finished timer is taken off the list before done() runs, so done() may start or
        // cancel transitions on the same node without meeting it.
        if (auto it = transitions_.find(id); it != transitions_.end()) {
            std::erase(it->second, *timer);
            if (it->second.empty()) transitions_.erase(it);
        }
        done();
    });
    transitions_[id].push_back(*timer);
}

// Cancels every pending onComplete of the node and nothing else: the properties already hold their
// final values, and the observer is not told.
void Stage::cancelTransitions(Node& node) {
    const auto it = transitions_.find(node.id());
    if (it == transitions_.end()) return;
    for (TimerId t : it->second) loop_.cancel(t);
    transitions_.erase(it);
}

// --- input ------------------------------------------------------------------------------------

namespace {

// Runtime listeners may add or remove listeners while they run; each is looked up again first.
template <class List, class Event>
bool runtimeHandles(const List& list, const Event& e) {
    // Listeners added during the run are not in this list and first hear the next event.
    std::vector<ListenerId> ids;
    for (const auto& l : list) ids.push_back(l.first);
    for (ListenerId id : ids) {
        const auto it = std::find_if(list.begin(), list.end(), [id](const auto& l) { return l.first == id; });
        if (it == list.end()) continue;
        auto fn = it->second;
        if (fn(e)) return true;
    }
    return false;
}

}  // namespace

void Stage::touch(double x, double y, Phase phase, int touchId) {
    // Whether a touch is blocked is settled when it begins. Closing the modal midway does not let
    // the rest of that touch through, and a touch that began before the modal opened carries on.
    if (phase == Phase::Began) touches_[touchId] = TouchTrack{x, y, 0, widgets_->modalOpen()};
    TouchTrack& track = touches_[touchId];
    const bool last = phase == Phase::Ended || phase == Phase::Cancelled;
    TouchEvent e{phase, x, y, track.xStart, track.yStart, touchId, nullptr};
    if (track.blocked) {
        if (last) touches_.erase(touchId);
        return;
    }
    if (track.focus) {
        // The result is ignored: even if the focused node does not handle the event, nothing
        // beneath it and no runtime listener gets it.
        if (Node* n = node(track.focus)) n->dispatchTouch(e);
        if (last) touches_.erase(touchId);
        return;
    }
    bool handled = false;
    // Ids are gathered before any listener is called, since one listener may remove a node further
    // down the list; node(id) then gives null and that node is passed over.
    std::vector<NodeId> ids;
    for (Node* n : hitTest(*root_, x, y))
        if (n->hasTouchListeners()) ids.push_back(n->id());
    for (NodeId id : ids) {
        Node* n = node(id);
        if (n && n->dispatchTouch(e)) {
            handled = true;
            break;
        }
    }
    if (!handled) {
        runtimeHandles(runtimeTouch_, e);
    }
    // The track is erased after the dispatch, so focus() still answers for this touch while its
    // last phase is being handled.
    if (last) touches_.erase(touchId);
}

void Stage::tap(double x, double y) {
    // Tested at the moment of the tap, whereas touch() goes by the state when the touch began.
    if (widgets_->modalOpen()) return;
    TapEvent e{x, y, 1, nullptr};
    std::vector<NodeId> ids;
    for (Node* n : hitTest(*root_, x, y))
        if (n->hasTapListeners()) ids.push_back(n->id());
    for (NodeId id : ids) {
        Node* n = node(id);
        if (n && n->dispatchTap(e)) return;
    }
    runtimeHandles(runtimeTap_, e);
}

// If a listener opens a modal during the two touch phases, tap() then drops the tap.
void Stage::fingerTap(double x, double y) {
    touch(x, y, Phase::Began);
    touch(x, y, Phase::Ended);
    tap(x, y);
}

void Stage::setFocus(Node* node, int touchId) {
    const auto it = touches_.find(touchId);
    if (it == touches_.end()) return;  // no such touch under way
    // Zero means no focus, as node ids start at 1. Clearing the focus returns the touch to hit
    // testing from its next phase.
    it->second.focus = node ? node->id() : 0;
}

Node* Stage::focus(int touchId) const {
    const auto it = touches_.find(touchId);
    return it == touches_.end() ? nullptr : node(it->second.focus);
}

ListenerId Stage::addRuntimeTouch(TouchListener listener) {
    const ListenerId id = nextListenerId();
    runtimeTouch_.emplace_back(id, std::move(listener));
    return id;
}

ListenerId Stage::addRuntimeTap(TapListener listener) {
    const ListenerId id = nextListenerId();
    runtimeTap_.emplace_back(id, std::move(listener));
    return id;
}

// Touch and tap listeners draw their ids from one counter, so an id matches in at most one of the
// lists.
void Stage::removeRuntimeListener(ListenerId id) {
    std::erase_if(runtimeTouch_, [id](const auto& l) { return l.first == id; });
    std::erase_if(runtimeTap_, [id](const auto& l) { return l.first == id; });
}

}  // namespace engine
