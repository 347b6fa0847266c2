#pragma once
// The widget kinds of the widget package. Each is created by name through Widgets, shows what its
// desc says, and reports user actions through its callbacks. Positions are the widget's centre,
// except for lists and scroll areas, which are placed by their top-left corner. Button, entry and
// row numbers are 1-based throughout, as the screens count them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Node.h"
#include "engine/Render.h"

namespace engine {

class Widgets;

class Widget {
  public:
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget() = default;

    const std::string& name() const { return name_; }
    WidgetKind kind() const { return kind_; }
    NodeId host() const { return host_; }
    double x() const { return x_; }
    double y() const { return y_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double scale() const { return scale_; }
    bool visible() const { return visible_; }

    void setPosition(double x, double y);
    void setSize(double width, double height);
    void setScale(double scale);
    void setVisible(bool visible);

    WidgetState state() const;
    // The widget's own display group (lists, scroll areas), 0 for none.
    virtual NodeId contentId() const { return 0; }

  protected:
    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
        Group* host = nullptr;
    };
    Widget(Widgets& owner, WidgetKind kind, std::string name, Frame frame);
    virtual void describe(WidgetState& out) const = 0;
    virtual void placed() {}  // after a move or resize
    void changed();
    Widgets& owner() const { return owner_; }

  private:
    Widgets& owner_;
    WidgetKind kind_;
    std::string name_;
    NodeId host_;
    double x_, y_, width_, height_, scale_ = 1;
    bool visible_ = true;
};

struct ButtonSpec {
    std::string name;
    std::string theme = "theme_1";
    std::string label;
    double x = 0, y = 0, width = 160, height = 40;
    std::string icon;  // an image beside the label, e.g. a calendar icon
    double fontSize = 16;
    Group* host = nullptr;
    std::function<void()> onPress, onRelease;
};

class Button final : public Widget {
  public:
    Button(Widgets& owner, ButtonSpec desc);
    const std::string& label() const { return spec_.label; }
    const std::string& theme() const { return spec_.theme; }
    bool pressed() const { return pressed_; }
    void setLabel(std::string_view label);
    void setTheme(std::string_view theme);

    void userPress();
    // onRelease runs only for a release inside the button.
    void userRelease(bool inside);

  private:
    void describe(WidgetState& out) const override;
    ButtonSpec spec_;
    bool pressed_ = false;
};

struct SliderSpec {
    std::string name;
    double x = 0, y = 0, width = 300;
    double min = 0, max = 100, value = 0, step = 1;
    double tickEvery = 0;                           // 0: no tick marks
    bool bubble = true;                             // value bubble while dragging
    std::function<std::string(double)> bubbleText;  // default: the value's number text
    Group* host = nullptr;
    std::function<void(double)> onChange;
};

class Slider final : public Widget {
  public:
    Slider(Widgets& owner, SliderSpec desc);
    double value() const { return value_; }
    double min() const { return spec_.min; }
    double max() const { return spec_.max; }
    // Change handling runs for a new value exactly as for a drag; an unchanged value does nothing.
    // Values from code are clamped to the range but not snapped to the step.
    void setValue(double value);
    // A drag: snapped to the step from the minimum, then as setValue.
    void userSlide(double value);

  private:
    void describe(WidgetState& out) const override;
    SliderSpec spec_;
    double value_;
};

struct CheckboxSpec {
    std::string name;
    double x = 0, y = 0, size = 30;
    std::string label;
    bool checked = false;
    Group* host = nullptr;
    std::function<void(bool)> onChange;
};

class Checkbox final : public Widget {
  public:
    Checkbox(Widgets& owner, CheckboxSpec desc);
    bool checked() const { return checked_; }
    void setChecked(bool checked);  // from code: no callback
    void userToggle();

  private:
    void describe(WidgetState& out) const override;
    CheckboxSpec spec_;
    bool checked_;
};

struct IconBarEntry {
    std::string label;
    std::string image;
    std::string key;  // the string key of the label, by which scripts press the entry
};

// A tab bar or segmented control with one marked entry.
struct IconBarSpec {
    std::string name;
    double x = 0, y = 0, width = 300, height = 40;
    std::vector<IconBarEntry> entries;
    int selected = 1;  // 0: none marked
    Group* host = nullptr;
    std::function<void(int)> onPress;
};

class IconBar final : public Widget {
  public:
    IconBar(Widgets& owner, IconBarSpec desc);
    int selected() const { return selected_; }
    std::size_t size() const { return spec_.entries.size(); }
    const std::vector<IconBarEntry>& entries() const { return spec_.entries; }
    void setSelected(int index);  // from code: no callback
    // Marks the entry, then calls onPress; false for an entry that does not exist.
    bool userPress(int index);

  private:
    void describe(WidgetState& out) const override;
    IconBarSpec spec_;
    int selected_;
};

struct DragValueSpec {
    std::string name;
    double x = 0, y = 0, width = 60, height = 40;
    double min = 0, max = 100, value = 0, step = 1;
    double sensitivity = 0.5;  // value units per unit of finger travel
    bool bubble = false;
    Group* host = nullptr;
    std::function<void(double)> onChange, onRelease;
};

class DragValue final : public Widget {
  public:
    DragValue(Widgets& owner, DragValueSpec desc);
    double value() const { return value_; }
    double sensitivity() const { return spec_.sensitivity; }
    void setValue(double value);  // from code: clamped, no callback
    // Finger travel since the last drag event; the value moves in whole steps and keeps the rest.
    void userDrag(double distance);
    void userRelease();

  private:
    void describe(WidgetState& out) const override;
    DragValueSpec spec_;
    double value_;
    double travel_ = 0;
};

struct DatePickerSpec {
    std::string name;
    double x = 0, y = 0, width = 300, height = 300;
    int year = 2000, month = 1, day = 1;
    bool visible = true;
    Group* host = nullptr;
    std::function<void(int year, int month, int day)> onChoose;
};

// A month calendar with previous/next month and year buttons.
class DatePicker final : public Widget {
  public:
    DatePicker(Widgets& owner, DatePickerSpec desc);
    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }
    int pageYear() const { return pageYear_; }
    int pageMonth() const { return pageMonth_; }
    // Selects the date and shows its month; the day is kept inside the month.
    void setDate(int year, int month, int day);
    void userPage(int months);    // the year buttons page by twelve
    bool userChooseDay(int day);  // a day of the page's month

    static int daysInMonth(int year, int month);

  private:
    void describe(WidgetState& out) const override;
    DatePickerSpec spec_;
    int year_ = 2000, month_ = 1, day_ = 1, pageYear_ = 2000, pageMonth_ = 1;
};

struct TextFieldSpec {
    std::string name;
    double x = 0, y = 0, width = 180, height = 30;
    std::string text, placeholder;
    double fontSize = 16;
    bool secure = false;  // masked entry
    std::string returnKey = "done";
    bool centred = false;
    Group* host = nullptr;
    std::function<void(const std::string&)> onEditing, onEditEnded, onSubmitted;
};

// The platform's native single-line text field. It lies above everything, modal windows included.
class TextField final : public Widget {
  public:
    TextField(Widgets& owner, TextFieldSpec desc);
    const std::string& text() const { return text_; }
    bool focused() const { return focused_; }
    void setText(std::string_view text);  // from code: no callback

    void userFocus();
    void userType(std::string_view text);  // the whole new text
    void userSubmit();                     // the return key: keyboard closes, onSubmitted
    void userEndEditing();                 // focus lost: keyboard closes, onEditEnded

  private:
    void describe(WidgetState& out) const override;
    TextFieldSpec spec_;
    std::string text_;
    bool focused_ = false;
};

struct LabelSpec {
    std::string name;
    double x = 0, y = 0;
    std::string text;
    double fontSize = 16;
    Group* host = nullptr;
};

class Label final : public Widget {
  public:
    Label(Widgets& owner, LabelSpec desc);
    const std::string& text() const { return spec_.text; }
    void setText(std::string_view text);

  private:
    void describe(WidgetState& out) const override;
    LabelSpec spec_;
};

struct ProgressBarSpec {
    std::string name;
    double x = 0, y = 0, width = 10, height = 100;
    double value = 0;       // 0 to 1
    bool vertical = false;  // grows upwards from its base
    std::string valueText;  // what the fill stands for, e.g. "10.4"; not drawn, for screen readers and dumps
    Group* host = nullptr;
    std::function<void()> onPress;
};

class ProgressBar final : public Widget {
  public:
    ProgressBar(Widgets& owner, ProgressBarSpec desc);
    double value() const { return value_; }
    void setValue(double value);  // clamped to 0..1
    const std::string& valueText() const { return spec_.valueText; }
    void setValueText(std::string_view text);
    void userPress();

  private:
    void describe(WidgetState& out) const override;
    ProgressBarSpec spec_;
    double value_;
};

}  // namespace engine
