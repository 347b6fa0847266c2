/*
 * Holds the values of on-screen controls and turns setter calls and user actions into state
 * updates and callbacks. A setter returns if nothing differs, otherwise stores the value and calls
 * changed(), which hands the widget to its owner; the owner can then ask for state(), built from
 * the shared frame fields plus the kind's own describe(). User actions that alter a value store
 * and announce it before the spec's callback runs, so a handler reads current data. The
 * constructors fill the base from desc before desc is moved into spec_.
 */
#include "engine/Widget.h"

#include <algorithm>
#include <cmath>

#include "engine/NumberText.h"
#include "engine/Stage.h"
#include "engine/Widgets.h"

namespace engine {

namespace {

// Callbacks are called from a copy: a callback may destroy or replace its own widget.
template <class F, class... A>
void call(const F& fn, A&&... args) {
    // Calling an empty std::function throws, so a callback left unset in the spec is skipped here.
    if (!fn) return;
    F copy = fn;
    copy(std::forward<A>(args)...);
}

}  // namespace

// --- Widget -----------------------------------------------------------------------------------

Widget::Widget(Widgets& owner, WidgetKind kind, std::string name, Frame frame)
    : owner_(owner),
      kind_(kind),
      name_(std::move(name)),
      host_(frame.host ? frame.host->id() : 0),
      x_(frame.x),
      y_(frame.y),
      width_(frame.width),
      height_(frame.height) {}

// The owner ignores a widget that isn't registered under its name, so setters may run in a
// constructor without announcing a half-built widget.
void Widget::changed() {
    owner_.changed(*this);
}

void Widget::setPosition(double x, double y) {
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    // Comes before changed(), so anything an override adjusts is already in the state that goes
    // out.
    placed();
    changed();
}

void Widget::setSize(double width, double height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    placed();
    changed();
}

void Widget::setScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    changed();
}

void Widget::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    changed();
}

WidgetState Widget::state() const {
    WidgetState out;
    out.name = name_;
    out.kind = kind_;
    out.host = host_;
    out.props["x"] = x_;
    out.props["y"] = y_;
    out.props["width"] = width_;
    out.props["height"] = height_;
    // A missing scale means 1; the other frame values are present even at their defaults.
    if (scale_ != 1) out.props["scale"] = scale_;
    out.props["visible"] = visible_;
    describe(out);
    return out;
}

// --- Button -----------------------------------------------------------------------------------

Button::Button(Widgets& owner, ButtonSpec desc)
    : Widget(owner, WidgetKind::Button, desc.name, {desc.x, desc.y, desc.width, desc.height, desc.host}),
      spec_(std::move(desc)) {}

void Button::setLabel(std::string_view label) {
    if (spec_.label == label) return;
    spec_.label = label;
    changed();
}

void Button::setTheme(std::string_view theme) {
    if (spec_.theme == theme) return;
    spec_.theme = theme;
    changed();
}

void Button::userPress() {
    if (!pressed_) {
        pressed_ = true;
        changed();
    }
    call(spec_.onPress);
}

void Button::userRelease(bool inside) {
    if (pressed_) {
        pressed_ = false;
        changed();
    }
    // A release outside clears the pressed state above but runs no callback. The test is on inside
    // alone, not on an earlier press.
    if (inside) call(spec_.onRelease);
}

void Button::describe(WidgetState& out) const {
    out.props["label"] = spec_.label;
    out.props["theme"] = spec_.theme;
    out.props["icon"] = spec_.icon;
    out.props["fontSize"] = spec_.fontSize;
    out.props["pressed"] = pressed_;
}

// --- Slider -----------------------------------------------------------------------------------

Slider::Slider(Widgets& owner, SliderSpec desc)
    : Widget(owner, WidgetKind::Slider, desc.name, {desc.x, desc.y, desc.width, 40, desc.host}),
      spec_(std::move(desc)),
      value_(std::clamp(spec_.value, std::min(spec_.min, spec_.max), std::max(spec_.min, spec_.max))) {}

void Slider::setValue(double value) {
    // Ordering the bounds lets a spec with min above max work: 100 to 0 clamps as 0 to 100,
    // whereas std::clamp with swapped bounds is undefined.
    value = std::clamp(value, std::min(spec_.min, spec_.max), std::max(spec_.min, spec_.max));
    if (value == value_) return;
    value_ = value;
    changed();
    // The value is already stored, so a handler that sets the same value again stops at the
    // comparison and doesn't recurse.
    call(spec_.onChange, value);
}

void Slider::userSlide(double value) {
    if (spec_.step > 0) {
        // Steps count from min, not from zero: with min 5 and step 10, a drag to 22 gives
        // round(1.7) = 2 steps and the value 25.
        const double steps = std::round((value - spec_.min) / spec_.step);
        // Rounded to the step's own precision so that 0.8 + 3 x 0.1 reads 1.1, not 1.1000000000000001.
        value = std::round((spec_.min + steps * spec_.step) * 1e9) / 1e9;
    }
    // Clamping after snapping keeps an end that isn't on a step reachable: for 0 to 10 in steps of
    // 4, a drag to 10 gives 3 steps, 12, which is clamped to 10.
    setValue(value);
}

void Slider::describe(WidgetState& out) const {
    out.props["min"] = spec_.min;
    out.props["max"] = spec_.max;
    out.props["step"] = spec_.step;
    out.props["value"] = value_;
    out.props["ticks"] = spec_.tickEvery;
    out.props["bubble"] = spec_.bubble;
    // Computed for each snapshot, so a custom bubbleText can run before onChange and must not rely
    // on what that handler updates.
    if (spec_.bubble) out.props["bubbleText"] = spec_.bubbleText ? spec_.bubbleText(value_) : numText(value_);
}

// --- Checkbox ---------------------------------------------------------------------------------

Checkbox::Checkbox(Widgets& owner, CheckboxSpec desc)
    : Widget(owner, WidgetKind::Checkbox, desc.name, {desc.x, desc.y, desc.size, desc.size, desc.host}),
      spec_(std::move(desc)),
      checked_(spec_.checked) {}

void Checkbox::setChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    changed();
}

void Checkbox::userToggle() {
    checked_ = !checked_;
    changed();
    call(spec_.onChange, checked_);
}

void Checkbox::describe(WidgetState& out) const {
    out.props["label"] = spec_.label;
    out.props["checked"] = checked_;
}

// --- IconBar ----------------------------------------------------------------------------------

IconBar::IconBar(Widgets& owner, IconBarSpec desc)
    : Widget(owner, WidgetKind::IconBar, desc.name, {desc.x, desc.y, desc.width, desc.height, desc.host}),
      spec_(std::move(desc)),
      selected_(spec_.selected) {}

void IconBar::setSelected(int index) {
    // 0 is let through and clears the mark; with three entries, 0 to 3 are accepted and other
    // numbers leave the selection alone.
    if (index == selected_ || index < 0 || index > static_cast<int>(size())) return;
    selected_ = index;
    changed();
}

bool IconBar::userPress(int index) {
    if (index < 1 || index > static_cast<int>(size())) return false;
    setSelected(index);
    // Runs even when the entry was already marked and setSelected() did nothing.
    call(spec_.onPress, index);
    return true;
}

void IconBar::describe(WidgetState& out) const {
    std::vector<std::string> labels, images;
    for (const auto& e : spec_.entries) {
        labels.push_back(e.label);
        images.push_back(e.image);
    }
    out.props["entries"] = labels;
    out.props["images"] = images;
    out.props["selected"] = static_cast<double>(selected_);
}

// --- DragValue --------------------------------------------------------------------------------

DragValue::DragValue(Widgets& owner, DragValueSpec desc)
    : Widget(owner, WidgetKind::DragValue, desc.name, {desc.x, desc.y, desc.width, desc.height, desc.host}),
      spec_(std::move(desc)),
      value_(std::clamp(spec_.value, spec_.min, std::max(spec_.min, spec_.max))) {}

void DragValue::setValue(double value) {
    // The upper bound is never below min, so a spec with max under min pins the value to min.
    value = std::clamp(value, spec_.min, std::max(spec_.min, spec_.max));
    if (value == value_) return;
    value_ = value;
    changed();
}

void DragValue::userDrag(double distance) {
    const double step = spec_.step > 0 ? spec_.step : 1;
    travel_ += distance * spec_.sensitivity;
    // trunc rounds towards zero, so both directions behave alike. With step 1 and sensitivity 0.5,
    // a drag of 3 makes travel_ 1.5: one step is taken and 0.5 kept, and a further drag of 1
    // completes the next step.
    const double steps = std::trunc(travel_ / step);
    if (steps == 0) return;
    // Steps are used up even when the value is stopped at a limit, so turning back needn't first
    // undo the excess travel.
    travel_ -= steps * step;
    const double before = value_;
    setValue(value_ + steps * step);
    if (value_ != before) call(spec_.onChange, value_);
}

void DragValue::userRelease() {
    // Leftover travel is dropped so the next drag starts from zero.
    travel_ = 0;
    call(spec_.onRelease, value_);
}

void DragValue::describe(WidgetState& out) const {
    out.props["min"] = spec_.min;
    out.props["max"] = spec_.max;
    out.props["step"] = spec_.step;
    out.props["value"] = value_;
    out.props["bubble"] = spec_.bubble;
}

// --- DatePicker -------------------------------------------------------------------------------

int DatePicker::daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // February has 29 days in 2000 and 2024 but 28 in 1900, a century not divisible by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

DatePicker::DatePicker(Widgets& owner, DatePickerSpec desc)
    : Widget(owner, WidgetKind::DatePicker, desc.name, {desc.x, desc.y, desc.width, desc.height, desc.host}),
      spec_(std::move(desc)) {
    setDate(spec_.year, spec_.month, spec_.day);
    setVisible(spec_.visible);
}

void DatePicker::setDate(int year, int month, int day) {
    // The month is clamped first because the day's limit depends on it; an invalid month would
    // give a limit of 0, below the lower bound of 1. 31 February 2023 becomes the 28th, and month
    // 14 becomes December.
    month = std::clamp(month, 1, 12);
    day = std::clamp(day, 1, daysInMonth(year, month));
    // The page is part of the test: after the user has paged away, setting the unchanged date must
    // still bring its month back.
    if (year == year_ && month == month_ && day == day_ && pageYear_ == year && pageMonth_ == month) return;
    year_ = pageYear_ = year;
    month_ = pageMonth_ = month;
    day_ = day;
    changed();
}

void DatePicker::userPage(int months) {
    // Counting months from zero lets one addition carry over years. From January 2024, a page of
    // -1 gives 2024 * 12 - 1 = 24287, which splits into year 2023 and remainder 11, so December.
    // The selected date stays as it was.
    const int index = pageYear_ * 12 + (pageMonth_ - 1) + months;
    pageYear_ = index / 12;  // years stay positive here
    pageMonth_ = index % 12 + 1;
    changed();
}

bool DatePicker::userChooseDay(int day) {
    // The limit comes from the month on the page, which can differ from the selected one.
    if (day < 1 || day > daysInMonth(pageYear_, pageMonth_)) return false;
    year_ = pageYear_;
    month_ = pageMonth_;
    day_ = day;
    changed();
    call(spec_.onChoose, year_, month_, day_);
    return true;
}

void DatePicker::describe(WidgetState& out) const {
    out.props["year"] = static_cast<double>(year_);
    out.props["month"] = static_cast<double>(month_);
    out.props["day"] = static_cast<double>(day_);
    out.props["pageYear"] = static_cast<double>(pageYear_);
    out.props["pageMonth"] = static_cast<double>(pageMonth_);
}

// --- TextField, Label, ProgressBar ------------------------------------------------------------

TextField::TextField(Widgets& owner, TextFieldSpec desc)
    : Widget(owner, WidgetKind::TextField, desc.name, {desc.x, desc.y, desc.width, desc.height, desc.host}),
      spec_(std::move(desc)),
      text_(spec_.text) {}

void TextField::setText(std::string_view text) {
    if (text_ == text) return;
    text_ = text;
    changed();
}

void TextField::userFocus() {
    // Without this return, dismissKeyboard() would end this field's own editing and run its
    // onEditEnded.
    if (focused_) return;
    owner().dismissKeyboard();  // one keyboard: the field that had it ends editing
    focused_ = true;
    changed();
}

void TextField::userType(std::string_view text) {
    setText(text);
    call(spec_.onEditing, text_);
}

void TextField::userSubmit() {
    // With the focus cleared, a later userEndEditing() returns at once, so a submitted edit isn't
    // also reported to onEditEnded.
    focused_ = false;
    changed();
    call(spec_.onSubmitted, text_);
}

void TextField::userEndEditing() {
    if (!focused_) return;
    focused_ = false;
    changed();
    call(spec_.onEditEnded, text_);
}

void TextField::describe(WidgetState& out) const {
    out.props["text"] = text_;  // dumps mask a secure field's text
    out.props["placeholder"] = spec_.placeholder;
    out.props["fontSize"] = spec_.fontSize;
    out.props["secure"] = spec_.secure;
    out.props["returnKey"] = spec_.returnKey;
    out.props["centred"] = spec_.centred;
    out.props["focused"] = focused_;
}

Label::Label(Widgets& owner, LabelSpec desc)
    : Widget(owner, WidgetKind::Label, desc.name, {desc.x, desc.y, 0, 0, desc.host}),
      spec_(std::move(desc)) {}

void Label::setText(std::string_view text) {
    if (spec_.text == text) return;
    spec_.text = text;
    changed();
}

void Label::describe(WidgetState& out) const {
    out.props["text"] = spec_.text;
    out.props["fontSize"] = spec_.fontSize;
}

ProgressBar::ProgressBar(Widgets& owner, ProgressBarSpec desc)
    : Widget(owner, WidgetKind::ProgressBar, desc.name, {desc.x, desc.y, desc.width, desc.height, desc.host}),
      spec_(std::move(desc)),
      value_(std::clamp(spec_.value, 0.0, 1.0)) {}

void ProgressBar::setValue(double value) {
    // Clamped before the comparison, so a bar that is already full takes 1.2 without sending an
    // update.
    value = std::clamp(value, 0.0, 1.0);
    if (value == value_) return;
    value_ = value;
    changed();
}

void ProgressBar::setValueText(std::string_view text) {
    if (spec_.valueText == text) return;
    spec_.valueText = text;
    changed();
}

void ProgressBar::userPress() {
    call(spec_.onPress);
}

void ProgressBar::describe(WidgetState& out) const {
    out.props["value"] = value_;
    out.props["vertical"] = spec_.vertical;
    out.props["valueText"] = spec_.valueText;
}

}  // namespace engine
