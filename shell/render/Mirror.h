#pragma once
// Right-to-left layout: the display tree and the widgets are drawn in mirror image, as Qt's layout
// mirroring places items, while what must still read from left to right (texts, LED digits and
// times, pictures, the insides of widgets) is turned back within its own box, and so is a map or
// a track (a node set unmirrored) with all it holds. Arrows that point
// along the way back or forward are mirrored with the layout.

#include <QPointer>
#include <QQuickItem>
#include <string_view>

namespace engine {
struct NodeState;
}

// The languages written from right to left, by string table.
bool isRightToLeft(std::string_view table);

// Whether a node's item is turned back inside a mirrored layout: texts, LED texts, pictures and
// sprites, but not the pictures of an arrow.
bool keepsItsReadingDirection(const engine::NodeState& node);

// Turns an item over about the middle of another (its reference), taken in the item's parent's
// coordinates: a widget's content host, so the display content it hosts is mirrored like the
// display tree outside it.
class MirrorAbout final : public QQuickTransform {
  public:
    MirrorAbout(QQuickItem& item, QQuickItem& reference);
    void applyTo(QMatrix4x4* m) const override;
    void setOn(bool on);

  private:
    bool on_ = true;
    QQuickItem& item_;
    QPointer<QQuickItem> reference_;
};
