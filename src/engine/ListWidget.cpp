/*
 * Keeps a list's rows and a scroll area's content in display groups, and moves those groups to
 * match the widget's place and scroll offset. Groups are held by node id and looked up at each
 * use, so one that has gone is skipped when placing. A list puts its scroll offset into the row
 * positions, while a scroll area puts it into the position of its single content group. Changes
 * made through the public methods are reported with changed(), and describe() then supplies the
 * state.
 */
#include "engine/ListWidget.h"

#include <algorithm>

#include "engine/Stage.h"
#include "engine/Widgets.h"

namespace engine {

namespace {

// Null when the id names no node or a node of another kind; the kind test is what makes the
// downcast valid.
Group* groupOf(Stage& stage, NodeId id) {
    Node* n = stage.node(id);
    return n && n->kind() == NodeKind::Group ? static_cast<Group*>(n) : nullptr;
}

}  // namespace

// --- List -------------------------------------------------------------------------------------

List::List(Widgets& owner, ListSpec desc, Group& content)
    : Widget(owner, WidgetKind::List, desc.name, {desc.left, desc.top, desc.width, desc.height, desc.host}),
      spec_(std::move(desc)),
      content_(content.id()) {
    content.setPosition(x(), y());
}

ListRow& List::addRow(ListRowSpec row) {
    auto r = std::make_unique<ListRow>();
    r->desc = std::move(row);
    // A header is never deletable, whatever the caller asked for, and userDelete() relies on this
    // flag alone.
    if (r->desc.header) r->desc.deletable = false;
    if (r->desc.height <= 0) r->desc.height = spec_.rowHeight;
    if (Group* c = groupOf(owner().stage(), content_)) r->content = c->addGroup().id();
    rows_.push_back(std::move(r));
    layout();
    changed();
    // Rows are held by pointer, so this reference stays good while the list grows, until the row
    // itself is removed.
    return *rows_.back();
}

Group& List::rowContent(int index) const {
    // Row groups live as long as their rows; the list's content group outlives both.
    return *groupOf(owner().stage(), row(index).content);
}

void List::removeRow(int index) {
    if (index < 1 || index > static_cast<int>(rows_.size())) return;
    // The row is taken out before the erase because its content id is still needed to remove the
    // display group.
    std::unique_ptr<ListRow> gone = std::move(rows_[static_cast<std::size_t>(index - 1)]);
    rows_.erase(rows_.begin() + (index - 1));
    if (Node* n = owner().stage().node(gone->content)) n->removeSelf();
    layout();
    changed();
}

// Taking the last row each time spares the others a shift. Each removal lays out and reports on
// its own.
void List::clearRows() {
    while (!rows_.empty()) removeRow(static_cast<int>(rows_.size()));
}

void List::setEditing(bool editing) {
    if (editing == editing_) return;
    editing_ = editing;
    changed();
}

void List::scrollTo(double y) {
    y = std::max(0.0, y);
    if (y == scrollY_) return;
    scrollY_ = y;
    layout();
    changed();
}

bool List::userChoose(int index) {
    if (index < 1 || index > static_cast<int>(rows_.size())) return false;
    // The row and the callback are both copied, since onChoose may remove this row or destroy the
    // list while it runs.
    const ListRow chosen = *rows_[static_cast<std::size_t>(index - 1)];
    if (spec_.onChoose) {
        auto fn = spec_.onChoose;
        fn(chosen, index);
    }
    return true;
}

bool List::userDelete(int index) {
    if (!editing_ || index < 1 || index > static_cast<int>(rows_.size())) return false;
    const ListRow gone = *rows_[static_cast<std::size_t>(index - 1)];
    if (!gone.desc.deletable) return false;
    // The row has already left when onDelete runs, so the callback gets a copy of it and the index
    // it used to have.
    removeRow(index);
    if (spec_.onDelete) {
        auto fn = spec_.onDelete;
        fn(gone, index);
    }
    return true;
}

// Rows are children of the content group and move with it, so no new layout is needed.
void List::placed() {
    if (Group* c = groupOf(owner().stage(), content_)) c->setPosition(x(), y());
}

// Stacks the rows from the scroll offset down: at scrollY 30, two rows of height 40 go to -30 and
// 10.
void List::layout() {
    double top = -scrollY_;
    for (const auto& r : rows_) {
        if (Node* n = owner().stage().node(r->content)) n->setPosition(0, top);
        top += r->desc.height;
    }
}

void List::describe(WidgetState& out) const {
    std::vector<std::string> texts, icons;
    for (const auto& r : rows_) {
        texts.push_back(r->desc.text);
        icons.push_back(r->desc.icon);
    }
    out.props["content"] = static_cast<double>(content_);
    out.props["caption"] = spec_.caption;
    out.props["fontSize"] = spec_.fontSize;
    out.props["rows"] = texts;
    out.props["icons"] = icons;
    out.props["header"] = !rows_.empty() && rows_.front()->desc.header;
    out.props["editing"] = editing_;
    out.props["finishLabel"] = spec_.finishLabel;
    out.props["scrollBar"] = spec_.scrollBar;
    out.props["scrollY"] = scrollY_;
}

// --- ScrollArea -------------------------------------------------------------------------------

ScrollArea::ScrollArea(Widgets& owner, ScrollAreaSpec desc, Group& content)
    : Widget(owner, WidgetKind::ScrollArea, desc.name,
             {desc.left, desc.top, desc.width, desc.height, desc.host}),
      spec_(std::move(desc)),
      content_(content.id()) {
    // The class is final, so this virtual call in the constructor already reaches the version
    // below.
    placed();
}

Group& ScrollArea::content() const {
    return *groupOf(owner().stage(), content_);
}

void ScrollArea::scrollTo(double y) {
    y = std::max(0.0, y);
    if (y == scrollY_) return;
    scrollY_ = y;
    placed();
    changed();
}

// At y 100 with a top padding of 10 and a scroll offset of 25, the content sits at 85.
void ScrollArea::placed() {
    if (Group* c = groupOf(owner().stage(), content_)) c->setPosition(x(), y() + spec_.paddingTop - scrollY_);
}

void ScrollArea::describe(WidgetState& out) const {
    out.props["content"] = static_cast<double>(content_);
    out.props["paddingTop"] = spec_.paddingTop;
    out.props["paddingBottom"] = spec_.paddingBottom;
    out.props["horizontal"] = spec_.horizontal;
    out.props["scrollBar"] = spec_.scrollBar;
    out.props["scrollY"] = scrollY_;
}

}  // namespace engine
