#pragma once
// Widgets that hold display content: the list with its rows and the scroll area. Their content
// groups are real display groups, placed where the rows appear, so hit tests find what a finger
// would touch (without clipping at the widget's edges).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Widget.h"

namespace engine {

struct ListRowSpec {
    std::string text;  // a plain row's caption; custom rows draw into content()
    std::string icon;  // an image left of the caption
    std::int64_t id = 0;
    std::string data;  // what the row carries, e.g. a route text
    bool header = false;
    bool deletable = true;  // in editing mode; a header row never is
    double height = 0;      // 0: the list's row height
};

struct ListRow {
    ListRowSpec desc;
    NodeId content = 0;  // the row's display group
};

struct ListSpec {
    std::string name;
    double left = 0, top = 0, width = 300, height = 200;
    std::string caption;
    double fontSize = 16;
    double rowHeight = 40;
    bool scrollBar = true;             // while scrolling
    std::string finishLabel = "Done";  // the button that ends editing mode
    Group* host = nullptr;
    std::function<void(const ListRow&, int index)> onChoose, onDelete;
};

class List final : public Widget {
  public:
    List(Widgets& owner, ListSpec desc, Group& content);
    ListRow& addRow(ListRowSpec row);
    std::size_t size() const { return rows_.size(); }
    const ListRow& row(int index) const { return *rows_[static_cast<std::size_t>(index - 1)]; }
    // The display group of a row, for its custom content.
    Group& rowContent(int index) const;
    void removeRow(int index);
    void clearRows();
    bool editing() const { return editing_; }
    void setEditing(bool editing);
    double scrollY() const { return scrollY_; }
    void scrollTo(double y);
    void scrollToTop() { scrollTo(0); }

    NodeId contentId() const override { return content_; }

    bool userChoose(int index);
    // Only in editing mode and for a deletable row: the row goes, then onDelete.
    bool userDelete(int index);

  private:
    void describe(WidgetState& out) const override;
    void placed() override;
    void layout();
    ListSpec spec_;
    NodeId content_;
    std::vector<std::unique_ptr<ListRow>> rows_;
    bool editing_ = false;
    double scrollY_ = 0;
};

struct ScrollAreaSpec {
    std::string name;
    double left = 0, top = 0, width = 300, height = 200;
    double paddingTop = 0, paddingBottom = 0;
    bool horizontal = false;
    bool scrollBar = false;
    Group* host = nullptr;
};

// Display content that scrolls vertically: the content group sits at the area's corner (and
// padding) moved up by the scroll offset.
class ScrollArea final : public Widget {
  public:
    ScrollArea(Widgets& owner, ScrollAreaSpec desc, Group& content);
    Group& content() const;
    double scrollY() const { return scrollY_; }
    void scrollTo(double y);
    void scrollToTop() { scrollTo(0); }
    NodeId contentId() const override { return content_; }

  private:
    void describe(WidgetState& out) const override;
    void placed() override;
    ScrollAreaSpec spec_;
    NodeId content_;
    double scrollY_ = 0;
};

}  // namespace engine
