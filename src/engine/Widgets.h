#pragma once
// The widget package: widgets created and destroyed by name, and the semantic events through which
// the renderer (or a test) reports what the user did with them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ListWidget.h"
#include "engine/Render.h"
#include "engine/Widget.h"
#include "engine/Windows.h"

namespace engine {

class Stage;

class Widgets {
  public:
    explicit Widgets(Stage& stage);
    ~Widgets();
    Widgets(const Widgets&) = delete;
    Widgets& operator=(const Widgets&) = delete;

    // Creating a name that exists replaces that widget (the old one is destroyed first).
    Button& button(ButtonSpec desc);
    Slider& slider(SliderSpec desc);
    Checkbox& checkbox(CheckboxSpec desc);
    IconBar& iconBar(IconBarSpec desc);
    List& list(ListSpec desc);
    DragValue& dragValue(DragValueSpec desc);
    DatePicker& datePicker(DatePickerSpec desc);
    ScrollArea& scrollArea(ScrollAreaSpec desc);
    TextField& textField(TextFieldSpec desc);
    Label& label(LabelSpec desc);
    ProgressBar& progressBar(ProgressBarSpec desc);
    Window& window(WindowSpec desc);
    LockWindow& lockWindow(LockWindowSpec desc);
    // A native alert; returns its name ("alert.1", "alert.2", ...).
    std::string alert(AlertSpec desc);

    // False when there is no such widget (nothing else happens).
    bool destroy(std::string_view name);
    bool exists(std::string_view name) const { return find(name) != nullptr; }
    Widget* find(std::string_view name) const;
    template <class T>
    T* get(std::string_view name) const {
        return dynamic_cast<T*>(find(name));
    }
    std::vector<std::string> names() const;  // in creation order
    // The name of the native alert being shown, if any.
    std::optional<std::string> shownAlert() const;

    // What the user did. Each returns false when the event was not delivered: no such widget, a
    // widget of another kind, or a modal window or alert above it.
    bool press(std::string_view name);                        // buttons, progress bars
    bool release(std::string_view name, bool inside = true);  // buttons, drag controls
    bool slide(std::string_view name, double value);
    // Told of every slide the user makes, before the slider changes (the training-app bridge gives
    // the user the last word).
    std::function<void(std::string_view name)> userSlid;
    bool toggle(std::string_view name);
    bool choose(std::string_view name, int index);  // icon bar entries
    bool chooseRow(std::string_view name, int index);
    bool deleteRow(std::string_view name, int index);
    bool edit(std::string_view name, bool editing);  // a list's editing mode
    bool scroll(std::string_view name, double y);    // lists, scroll areas
    bool drag(std::string_view name, double distance);
    bool pickDay(std::string_view name, int day);
    bool page(std::string_view name, int months);
    bool focus(std::string_view name);
    bool type(std::string_view name, std::string_view text);
    bool submit(std::string_view name);
    bool endEditing(std::string_view name);
    bool pressButton(std::string_view name, int index);  // windows and alerts
    // The keyboard closes: the field that has it ends editing.
    void dismissKeyboard();

    bool modalOpen() const;

    // For the widgets and the stage.
    Stage& stage() const { return stage_; }
    void changed(const Widget& widget);
    void replay(RenderObserver& observer) const;
    void hostGone(NodeId host);
    void clearAll();

  private:
    template <class T>
    T& add(std::unique_ptr<T> widget);
    Group& contentGroup(std::string_view name, Group* host);
    bool reachable(const Widget& widget) const;
    template <class T>
    T* target(std::string_view name) const;
    void showNextAlert();

    Stage& stage_;
    std::vector<std::unique_ptr<Widget>> widgets_;  // creation order
    std::unordered_map<std::string, Widget*> byName_;
    std::uint64_t alertCount_ = 0;
};

}  // namespace engine
