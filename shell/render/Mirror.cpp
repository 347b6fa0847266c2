/*
 * Decides which string table and which nodes take part in right-to-left mirroring, and supplies
 * the transform that flips an item about another's middle.
 */
#include "Mirror.h"

#include <QMatrix4x4>
#include <algorithm>
#include <array>

#include "engine/Node.h"

bool isRightToLeft(std::string_view table) {
    return table == "strings_ar";
}

bool keepsItsReadingDirection(const engine::NodeState& node) {
    static constexpr std::array<std::string_view, 3> kArrows{"icon/back.png", "icon/goback.png",
                                                             "images/go.png"};
    switch (node.kind) {
        case engine::NodeKind::Image:
            // Paths must match exactly; a listed arrow answers false and so stays mirrored.
            return std::find(kArrows.begin(), kArrows.end(), node.path) == kArrows.end();
        case engine::NodeKind::Text:
        case engine::NodeKind::LedText:
        case engine::NodeKind::Sprite:
            return true;
        default:
            return false;
    }
}

MirrorAbout::MirrorAbout(QQuickItem& item, QQuickItem& reference)
    : QQuickTransform(&item), item_(item), reference_(&reference) {
    auto redo = [this] { update(); };
    for (QQuickItem* i : {&item, &reference}) {
        QObject::connect(i, &QQuickItem::xChanged, this, redo);
        QObject::connect(i, &QQuickItem::widthChanged, this, redo);
    }
}

void MirrorAbout::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

void MirrorAbout::applyTo(QMatrix4x4* m) const {
    if (!on_ || !reference_ || !item_.parentItem()) return;
    // The middle is needed in the item's own coordinates, hence the subtraction of its x. With the
    // reference's middle at 200 in the parent and the item at 50, mid is 150: local 0 lands on
    // 300, which is 350 in the parent, as far right of 200 as 50 is left.
    const float mid =
        float(reference_->mapToItem(item_.parentItem(), QPointF(reference_->width() / 2, 0)).x() - item_.x());
    m->translate(mid, 0);
    m->scale(-1, 1);
    m->translate(-mid, 0);
}
