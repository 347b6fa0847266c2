#pragma once
// Scenes and the composer that moves between them by navigation key ("scene.menu", ...), with the
// create, show (will, did), hide (will, did) and destroy phases timed on the loop.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Render.h"

namespace engine {

class Stage;

enum class ScenePhase { Will, Did };

// A screen. create builds its content into its own group; destroy removes what it made outside
// that group (its widgets, by name). A scene kept loaded gets create again on its next entry, so it
// must build from scratch there.
class Scene {
  public:
    virtual ~Scene() = default;
    virtual void create(Group& view) { (void)view; }
    virtual void show(ScenePhase phase) { (void)phase; }
    virtual void hide(ScenePhase phase) { (void)phase; }
    virtual void destroy() {}
};

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

class Composer {
  public:
    explicit Composer(Stage& stage);
    // Takes the scenes' groups off the stage without running their phases; the stage outlives it.
    ~Composer();
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    void define(std::string key, SceneFactory factory);

    // The new scene is created (unless its content still exists) and becomes current at once; the
    // old scene's hide "will" and the new one's show "will" run at once, and after ms the old
    // scene's hide "did", then the new one's show "did". The renderer is told about the transition
    // and animates it; in the model the new scene is in place at once and the old one disappears at
    // its hide "did". A goto while a transition runs first completes that transition. Going to the
    // current scene does nothing. False for a key that was never defined.
    bool gotoScene(std::string_view key, Effect effect = Effect::None, std::int64_t ms = 0);

    // Discards every scene whose hide phases have completed: its destroy phase runs and its group
    // goes. With unload the scene object goes too and the next entry makes a new one from its
    // factory; otherwise the object stays loaded for reuse. Either way the next entry runs create.
    void removeHidden(bool unload = false);

    const std::string& currentKey() const { return current_; }
    Scene* current() const { return scene(current_); }
    Scene* scene(std::string_view key) const;  // the loaded object, if any
    Group* view(std::string_view key) const;   // the scene's content, while it exists
    bool loaded(std::string_view key) const { return scene(key) != nullptr; }
    bool transitioning() const { return timer_ != 0; }

  private:
    enum class State { Gone, Entering, Shown, Leaving, Hidden };
    struct Entry {
        SceneFactory factory;
        std::unique_ptr<Scene> scene;
        NodeId view = 0;
        State state = State::Gone;
    };
    Entry* entry(std::string_view key);
    const Entry* entry(std::string_view key) const;
    void finishTransition();

    Stage& stage_;
    std::map<std::string, Entry, std::less<>> scenes_;
    std::string current_;
    std::string leaving_;
    TimerId timer_ = 0;
};

}  // namespace engine
