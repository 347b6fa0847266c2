/*
 * Keeps the content of the three modal widgets in a spec and hands it out through describe(),
 * which copies it into a WidgetState's props under fixed names. Setters call changed() only when
 * the stored value really differs, so repeating a value reports nothing.
 */
#include "engine/Windows.h"

#include "engine/Widgets.h"

namespace engine {

namespace {

// An empty list becomes {"OK"}, so a window or alert has at least one button to press; other lists
// pass as they are.
std::vector<std::string> atLeastOne(std::vector<std::string> buttons) {
    if (buttons.empty()) buttons.emplace_back("OK");
    return buttons;
}

}  // namespace

// The base is built before spec_, so desc.name and desc.width are read before desc is moved from.
// A 1024 by 768 stage gives the position 512, 384.
Window::Window(Widgets& owner, WindowSpec desc, double stageWidth, double stageHeight)
    : Widget(owner, WidgetKind::Window, desc.name, {stageWidth / 2, stageHeight / 2, desc.width, 0, nullptr}),
      spec_(std::move(desc)) {
    spec_.buttons = atLeastOne(std::move(spec_.buttons));
}

void Window::describe(WidgetState& out) const {
    out.props["title"] = spec_.title;
    out.props["text"] = spec_.text;
    out.props["buttons"] = spec_.buttons;
    out.props["fadeInMs"] = static_cast<double>(spec_.fadeInMs);
}

LockWindow::LockWindow(Widgets& owner, LockWindowSpec desc, double stageWidth, double stageHeight)
    : Widget(owner, WidgetKind::LockWindow, desc.name,
             {stageWidth / 2, stageHeight / 2, stageWidth, stageHeight, nullptr}),
      spec_(std::move(desc)) {}

void LockWindow::setLabel(std::string_view label) {
    if (spec_.label == label) return;
    spec_.label = label;
    changed();
}

void LockWindow::setProgress(std::string_view progress) {
    if (spec_.progress == progress) return;
    spec_.progress = progress;
    changed();
}

void LockWindow::describe(WidgetState& out) const {
    out.props["label"] = spec_.label;
    out.props["progress"] = spec_.progress;
    out.props["fadeInMs"] = static_cast<double>(spec_.fadeInMs);
}

Alert::Alert(Widgets& owner, std::string name, AlertSpec desc)
    : Widget(owner, WidgetKind::Alert, std::move(name), {}), spec_(std::move(desc)) {
    spec_.buttons = atLeastOne(std::move(spec_.buttons));
}

void Alert::setShown(bool shown) {
    // shown_ starts false, so hiding an alert that still waits in the queue reports nothing.
    if (shown == shown_) return;
    shown_ = shown;
    changed();
}

void Alert::describe(WidgetState& out) const {
    out.props["title"] = spec_.title;
    out.props["message"] = spec_.message;
    out.props["buttons"] = spec_.buttons;
    out.props["shown"] = shown_;
}

}  // namespace engine
