/*
 * Moves between scenes in two halves. gotoScene prepares the new scene, runs the "will" phases and
 * starts a timer; finishTransition, called by that timer or by the next gotoScene, runs the "did"
 * phases. Each entry's state tells which phases are still due, and removeHidden discards the
 * scenes that reached Hidden. Groups are held by id and looked up on the stage at each use, so a
 * group that is gone is noticed.
 */
#include "engine/Composer.h"

#include "engine/Stage.h"

namespace engine {

Composer::Composer(Stage& stage) : stage_(stage) {}

Composer::~Composer() {
    // The timer's callback holds this, so it must not fire after the composer is gone.
    if (timer_) stage_.loop().cancel(timer_);
    for (auto& [key, e] : scenes_)
        if (Node* v = stage_.node(e.view)) v->removeSelf();
}

void Composer::define(std::string key, SceneFactory factory) {
    // Defining a key again replaces just the factory; a scene already loaded stays in use until it
    // is unloaded.
    scenes_[std::move(key)].factory = std::move(factory);
}

Composer::Entry* Composer::entry(std::string_view key) {
    const auto it = scenes_.find(key);
    return it == scenes_.end() ? nullptr : &it->second;
}

const Composer::Entry* Composer::entry(std::string_view key) const {
    const auto it = scenes_.find(key);
    return it == scenes_.end() ? nullptr : &it->second;
}

Scene* Composer::scene(std::string_view key) const {
    const Entry* e = entry(key);
    return e ? e->scene.get() : nullptr;
}

Group* Composer::view(std::string_view key) const {
    const Entry* e = entry(key);
    Node* n = e ? stage_.node(e->view) : nullptr;
    return n && n->kind() == NodeKind::Group ? static_cast<Group*>(n) : nullptr;
}

bool Composer::gotoScene(std::string_view key, Effect effect, std::int64_t ms) {
    Entry* next = entry(key);
    if (!next || !next->factory) return false;
    // Comes before the test for the current key, so going again to a scene that is still entering
    // completes its transition at once.
    if (timer_) finishTransition();
    if (key == current_) return true;
    if (!next->scene) next->scene = next->factory();
    const std::string to(key);
    Group* group = view(to);
    if (!group) {
        group = &stage_.sceneLayer().addGroup(to);
        // Stored before create runs, so view already finds the group from inside create.
        next->view = group->id();
        next->state = State::Entering;
        next->scene->create(*group);
    } else {
        // The scene was hidden but not removed: its content returns as it was left, without
        // create.
        group->setVisible(true);
    }
    group->toFront();
    next->state = State::Entering;

    const std::string from = current_;
    Entry* prev = entry(from);
    // Changed before the phases below run, so a scene that asks for current in its hide or show
    // gets the new one.
    current_ = to;
    leaving_ = from;
    if (RenderObserver* o = stage_.observer()) {
        o->sceneTransition({from, to, prev ? prev->view : 0, next->view, effect, ms});
    }
    if (prev && prev->scene) {
        prev->state = State::Leaving;
        prev->scene->hide(ScenePhase::Will);
    }
    next->scene->show(ScenePhase::Will);
    timer_ = stage_.loop().after(ms, [this] {
        // Cleared first, so finishTransition does not cancel the timer that is just running.
        timer_ = 0;
        finishTransition();
    });
    return true;
}

void Composer::finishTransition() {
    if (timer_) {
        stage_.loop().cancel(timer_);
        timer_ = 0;
    }
    // Taken out of the member before any phase runs, so no stale key is left behind for a later
    // transition.
    const std::string from = std::move(leaving_);
    leaving_.clear();
    // Leaving is set only on an entry with a scene object, so the hide call below needs no null
    // test.
    if (Entry* prev = entry(from); prev && prev->state == State::Leaving) {
        prev->state = State::Hidden;
        if (Group* v = view(from)) v->setVisible(false);
        prev->scene->hide(ScenePhase::Did);
    }
    if (Entry* next = entry(current_); next && next->state == State::Entering) {
        next->state = State::Shown;
        next->scene->show(ScenePhase::Did);
    }
}

void Composer::removeHidden(bool unload) {
    for (auto& [key, e] : scenes_) {
        if (e.state == State::Hidden) {
            e.state = State::Gone;
            // Runs while the group is still on the stage, so destroy can still reach its content.
            if (e.scene) e.scene->destroy();
            if (Node* v = stage_.node(e.view)) v->removeSelf();
            e.view = 0;
        }
        // Outside the test above, so unload also frees objects that an earlier call without unload
        // had kept.
        if (unload && e.state == State::Gone) e.scene.reset();
    }
}

}  // namespace engine
