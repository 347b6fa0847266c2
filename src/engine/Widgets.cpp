/*
 * Owns the widgets, replaces them by name, queues alerts and routes user events to the widget that
 * may receive them. widgets_ holds ownership in creation order while byName_ points to the same
 * objects, so both must change together, as in add() and destroy(). Creation, updates and removal
 * are passed to the stage's observer if there is one. Events go through target(), which yields
 * null for a widget that is missing or covered, and return false when nothing took them.
 */
#include "engine/Widgets.h"

#include <algorithm>

#include "engine/NumberText.h"
#include "engine/Stage.h"

namespace engine {

Widgets::Widgets(Stage& stage) : stage_(stage) {}

Widgets::~Widgets() = default;

// The name must be free, or the older widget would stay in widgets_ with no name leading to it.
// The returned reference survives growth of the vector because the widget itself sits on the heap.
template <class T>
T& Widgets::add(std::unique_ptr<T> widget) {
    T& ref = *widget;
    byName_[ref.name()] = &ref;
    widgets_.push_back(std::move(widget));
    // Changes made during construction weren't announced, so this first state has to carry them.
    if (RenderObserver* o = stage_.observer()) o->widgetCreated(ref.state());
    return ref;
}

Group& Widgets::contentGroup(std::string_view name, Group* host) {
    return (host ? *host : stage_.overlay()).addGroup(name);
}

Button& Widgets::button(ButtonSpec desc) {
    // Replaces a widget of this name whatever its kind, which ends the life of references callers
    // still hold to it. The other factories that take a name from desc do the same.
    destroy(desc.name);
    return add(std::make_unique<Button>(*this, std::move(desc)));
}

Slider& Widgets::slider(SliderSpec desc) {
    destroy(desc.name);
    return add(std::make_unique<Slider>(*this, std::move(desc)));
}

Checkbox& Widgets::checkbox(CheckboxSpec desc) {
    destroy(desc.name);
    return add(std::make_unique<Checkbox>(*this, std::move(desc)));
}

IconBar& Widgets::iconBar(IconBarSpec desc) {
    destroy(desc.name);
    return add(std::make_unique<IconBar>(*this, std::move(desc)));
}

List& Widgets::list(ListSpec desc) {
    destroy(desc.name);
    // Created after destroy(), which removes the old widget's group, and before desc is moved
    // from, since its name and host are needed here.
    Group& content = contentGroup(desc.name, desc.host);
    return add(std::make_unique<List>(*this, std::move(desc), content));
}

DragValue& Widgets::dragValue(DragValueSpec desc) {
    destroy(desc.name);
    return add(std::make_unique<DragValue>(*this, std::move(desc)));
}

DatePicker& Widgets::datePicker(DatePickerSpec desc) {
    destroy(desc.name);
    return add(std::make_unique<DatePicker>(*this, std::move(desc)));
}

ScrollArea& Widgets::scrollArea(ScrollAreaSpec desc) {
    destroy(desc.name);
    Group& content = contentGroup(desc.name, desc.host);
    return add(std::make_unique<ScrollArea>(*this, std::move(desc), content));
}

TextField& Widgets::textField(TextFieldSpec desc) {
    destroy(desc.name);
    return add(std::make_unique<TextField>(*this, std::move(desc)));
}

Label& Widgets::label(LabelSpec desc) {
    destroy(desc.name);
    return add(std::make_unique<Label>(*this, std::move(desc)));
}

ProgressBar& Widgets::progressBar(ProgressBarSpec desc) {
    destroy(desc.name);
    return add(std::make_unique<ProgressBar>(*this, std::move(desc)));
}

Window& Widgets::window(WindowSpec desc) {
    destroy(desc.name);
    return add(std::make_unique<Window>(*this, std::move(desc), stage_.width(), stage_.height()));
}

LockWindow& Widgets::lockWindow(LockWindowSpec desc) {
    destroy(desc.name);
    return add(std::make_unique<LockWindow>(*this, std::move(desc), stage_.width(), stage_.height()));
}

std::string Widgets::alert(AlertSpec desc) {
    // The counter doesn't go back when an alert is destroyed, so a later alert gets a new name.
    std::string name = "alert." + intText(++alertCount_);
    auto a = std::make_unique<Alert>(*this, name, std::move(desc));
    // Set before add() so the creation state already includes it. If another alert is up, this one
    // is registered but waits for showNextAlert().
    if (!shownAlert()) a->setShown(true);
    add(std::move(a));
    return name;
}

bool Widgets::destroy(std::string_view name) {
    // name may be a view of the widget's own string, as from clearAll(), so it isn't read after
    // this lookup.
    const auto it = byName_.find(std::string(name));
    if (it == byName_.end()) return false;
    Widget* w = it->second;
    byName_.erase(it);
    const auto pos =
        std::find_if(widgets_.begin(), widgets_.end(), [w](const auto& p) { return p.get() == w; });
    // Keeps the widget alive after it has left both lists, because the observer call and the steps
    // below still read it.
    std::unique_ptr<Widget> owned = std::move(*pos);
    widgets_.erase(pos);
    if (RenderObserver* o = stage_.observer()) o->widgetDestroyed(owned->name());
    // Out of the registry first: removing the content may destroy widgets hosted in it.
    if (Node* content = stage_.node(owned->contentId())) content->removeSelf();
    // Read before the reset, as the widget is gone by the time the next alert is shown.
    const bool wasShownAlert = owned->kind() == WidgetKind::Alert && static_cast<Alert&>(*owned).shown();
    owned.reset();
    if (wasShownAlert) showNextAlert();
    return true;
}

Widget* Widgets::find(std::string_view name) const {
    const auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

std::vector<std::string> Widgets::names() const {
    std::vector<std::string> out;
    for (const auto& w : widgets_) out.push_back(w->name());
    return out;
}

std::optional<std::string> Widgets::shownAlert() const {
    for (const auto& w : widgets_)
        if (w->kind() == WidgetKind::Alert && static_cast<const Alert&>(*w).shown()) return w->name();
    return std::nullopt;
}

void Widgets::showNextAlert() {
    if (shownAlert()) return;
    // Creation order makes this a queue. With alert.1 shown and two more waiting, destroying
    // alert.1 shows alert.2, while destroying a waiting one shows nothing new.
    for (const auto& w : widgets_) {
        if (w->kind() == WidgetKind::Alert) {
            static_cast<Alert&>(*w).setShown(true);
            return;
        }
    }
}

bool Widgets::modalOpen() const {
    return std::any_of(widgets_.begin(), widgets_.end(), [](const auto& w) {
        return w->kind() == WidgetKind::Window || w->kind() == WidgetKind::LockWindow ||
               w->kind() == WidgetKind::Alert;
    });
}

bool Widgets::reachable(const Widget& widget) const {
    if (!widget.visible()) return false;
    // A hidden group hides what it contains, so the host and its ancestors are checked up to the
    // root.
    for (Node* n = stage_.node(widget.host()); n; n = n->parent())
        if (!n->visible()) return false;
    if (widget.kind() == WidgetKind::TextField) return true;  // native fields lie above everything
    const Widget* top = nullptr;
    // A shown alert outranks windows, even ones created after it; without one, the newest window
    // or lock window is on top. Whatever is on top shuts out the other widgets that get this far.
    if (const auto alert = shownAlert()) {
        top = find(*alert);
    } else {
        for (auto it = widgets_.rbegin(); it != widgets_.rend() && !top; ++it)
            if ((*it)->kind() == WidgetKind::Window || (*it)->kind() == WidgetKind::LockWindow)
                top = it->get();
    }
    return !top || top == &widget;
}

template <class T>
T* Widgets::target(std::string_view name) const {
    T* w = get<T>(name);
    return w && reachable(*w) ? w : nullptr;
}

void Widgets::changed(const Widget& widget) {
    // The same test drops changes made during removal, since destroy() takes the name out before
    // it tells the observer.
    if (find(widget.name()) != &widget) return;  // still being built
    if (RenderObserver* o = stage_.observer()) o->widgetUpdated(widget.state());
}

void Widgets::replay(RenderObserver& observer) const {
    // Gives an observer that joins late the usual creation calls in the original order, but with
    // current state.
    for (const auto& w : widgets_) observer.widgetCreated(w->state());
}

void Widgets::hostGone(NodeId host) {
    // Names are gathered first because destroy() erases from widgets_. One removal may take others
    // on the list with it, and destroying those again just returns false.
    std::vector<std::string> hosted;
    for (const auto& w : widgets_)
        if (w->host() == host) hosted.push_back(w->name());
    for (const auto& name : hosted) destroy(name);
}

// Starting from the newest removes waiting alerts before the shown one, so none is brought up
// during the clearing. The list is tested afresh each time because one destroy() can remove
// several widgets.
void Widgets::clearAll() {
    while (!widgets_.empty()) destroy(widgets_.back()->name());
}

// --- events -----------------------------------------------------------------------------------

bool Widgets::press(std::string_view name) {
    if (auto* b = target<Button>(name)) {
        b->userPress();
        return true;
    }
    if (auto* p = target<ProgressBar>(name)) {
        p->userPress();
        return true;
    }
    return false;
}

bool Widgets::release(std::string_view name, bool inside) {
    if (auto* b = target<Button>(name)) {
        b->userRelease(inside);
        return true;
    }
    if (auto* d = target<DragValue>(name)) {
        d->userRelease();
        return true;
    }
    return false;
}

bool Widgets::slide(std::string_view name, double value) {
    auto* s = target<Slider>(name);
    // Told before the value moves, and only for slides that arrive as events; Slider::setValue()
    // called from code doesn't pass here.
    if (s && userSlid) userSlid(name);
    if (s) s->userSlide(value);
    return s;
}

bool Widgets::toggle(std::string_view name) {
    auto* c = target<Checkbox>(name);
    if (c) c->userToggle();
    return c;
}

bool Widgets::choose(std::string_view name, int index) {
    auto* b = target<IconBar>(name);
    return b && b->userPress(index);
}

bool Widgets::chooseRow(std::string_view name, int index) {
    auto* l = target<List>(name);
    return l && l->userChoose(index);
}

bool Widgets::deleteRow(std::string_view name, int index) {
    auto* l = target<List>(name);
    return l && l->userDelete(index);
}

bool Widgets::edit(std::string_view name, bool editing) {
    auto* l = target<List>(name);
    if (l) l->setEditing(editing);
    return l;
}

bool Widgets::scroll(std::string_view name, double y) {
    if (auto* l = target<List>(name)) {
        l->scrollTo(y);
        return true;
    }
    if (auto* a = target<ScrollArea>(name)) {
        a->scrollTo(y);
        return true;
    }
    return false;
}

bool Widgets::drag(std::string_view name, double distance) {
    auto* d = target<DragValue>(name);
    if (d) d->userDrag(distance);
    return d;
}

bool Widgets::pickDay(std::string_view name, int day) {
    auto* p = target<DatePicker>(name);
    return p && p->userChooseDay(day);
}

bool Widgets::page(std::string_view name, int months) {
    auto* p = target<DatePicker>(name);
    if (p) p->userPage(months);
    return p;
}

bool Widgets::focus(std::string_view name) {
    auto* f = target<TextField>(name);
    if (f) f->userFocus();
    return f;
}

bool Widgets::type(std::string_view name, std::string_view text) {
    auto* f = target<TextField>(name);
    if (!f) return false;
    // Focus comes first so that the field that had the keyboard ends editing before this text
    // changes. It does nothing if this field already has it.
    f->userFocus();
    f->userType(text);
    return true;
}

bool Widgets::submit(std::string_view name) {
    auto* f = target<TextField>(name);
    if (f) f->userSubmit();
    return f;
}

bool Widgets::endEditing(std::string_view name) {
    auto* f = target<TextField>(name);
    if (f) f->userEndEditing();
    return f;
}

bool Widgets::pressButton(std::string_view name, int index) {
    // Held in a local because destroy() frees the window or alert before the handler is called.
    std::function<void(int)> callback;
    if (auto* w = target<Window>(name)) {
        // A bad number returns before destroy(), so the window stays open.
        if (index < 1 || index > static_cast<int>(w->buttons().size())) return false;
        callback = w->onButton();
    } else if (auto* a = target<Alert>(name)) {
        if (index < 1 || index > static_cast<int>(a->buttons().size())) return false;
        callback = a->onButton();
    } else {
        return false;
    }
    destroy(name);  // the window closes before its callback runs, which may open the next one
    // When a shown alert was closed, destroy() has already brought up the next waiting one, so an
    // alert opened by this callback queues behind it.
    if (callback) callback(index);
    return true;
}

void Widgets::dismissKeyboard() {
    // Ending an edit runs onEditEnded, which may create or destroy widgets, so names are gathered
    // first and looked up again. The lookup uses get() rather than target() because a field that
    // is hidden must give up the keyboard too.
    std::vector<std::string> focused;
    for (const auto& w : widgets_)
        if (w->kind() == WidgetKind::TextField && static_cast<const TextField&>(*w).focused())
            focused.push_back(w->name());
    for (const auto& name : focused)
        if (auto* f = get<TextField>(name)) f->userEndEditing();
}

}  // namespace engine
