/*
 * Turns a display node's values into the geometry, opacity and visibility of a Qt Quick item.
 * Setters either jump or animate a channel through move(), and place() then works out the item's
 * state from the channels, anchor, slide and fade. Rotation, scale and the upright turn live in a
 * separate transform, redone only when one of its inputs changes. PictureItem adds a loaded image
 * whose size feeds the same path, and uploads it when the scene graph next asks for its node.
 */
#include "NodeItem.h"

#include <QMatrix4x4>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QVariantAnimation>

#include "SoftwarePicture.h"

// Scale, then rotation, both about the anchor point; an upright item is first turned over about its
// box's middle, or, without a box of its own (a group), about the middle of what its children cover.
class NodeItem::AnchorTransform final : public QQuickTransform {
  public:
    explicit AnchorTransform(NodeItem& item) : QQuickTransform(&item), item_(item) {}
    void applyTo(QMatrix4x4* m) const override {
        const qreal ox = item_.anchorX_ * item_.width(), oy = item_.anchorY_ * item_.height();
        // Matrix steps reach a point in reverse order, so the upright flip comes first, then
        // scale, then rotation, and the anchor goes back to its place last.
        m->translate(float(ox), float(oy));
        m->rotate(float(item_.rot_.value), 0, 0, 1);
        m->scale(float(item_.scaleX_.value), float(item_.scaleY_.value));
        m->translate(float(-ox), float(-oy));
        if (item_.upright_) {
            const float mid =
                float(item_.width() > 0 ? item_.width() / 2 : item_.childrenRect().center().x());
            m->translate(mid, 0);
            m->scale(-1, 1);
            m->translate(-mid, 0);
        }
    }
    void changed() { update(); }

  private:
    NodeItem& item_;
};

NodeItem::NodeItem(QQuickItem* parent) : QQuickItem(parent), transform_(new AnchorTransform(*this)) {
    transform_->appendToItem(this);
}

NodeItem::~NodeItem() {
    // A dying item's children leave it after this part of it is gone.
    disconnect(followsChildren_);
}

void NodeItem::move(Channel& c, qreal to, qreal ms) {
    if (c.animation) c.animation->stop();
    // An invalid clock marks the channel as no longer gliding, so holdGlide() leaves plain timed
    // moves alone.
    c.glideClock.invalidate();
    if (ms <= 0 || c.value == to) {
        c.value = to;
        place(c.turns);
        return;
    }
    // Made at the first timed change and then reused, so the connection exists once per channel.
    if (!c.animation) {
        c.animation = new QVariantAnimation(this);
        connect(c.animation, &QVariantAnimation::valueChanged, this, [this, &c](const QVariant& v) {
            c.value = v.toReal();
            place(c.turns);
        });
    }
    c.animation->setKeyValues({});  // a glide's standing part
    c.animation->setStartValue(c.value);
    c.animation->setEndValue(to);
    c.animation->setDuration(int(ms));
    c.animation->start();
}

void NodeItem::glide(bool x, qreal from, qreal to, int delayMs, int ms) {
    Channel& c = x ? x_ : y_;
    move(c, from, 0);
    if (ms <= 0 || from == to) return move(c, to, 0);
    // The animation covers delay and movement together. With delayMs 300 and ms 700 it lasts 1000,
    // and the extra key at 0.3 repeats the start value, so the item stands still for the first 300
    // ms.
    move(c, to, delayMs + ms);  // sets the animation up; its keys then get the standing part
    if (delayMs > 0) {
        c.animation->stop();
        c.animation->setKeyValueAt(qreal(delayMs) / (delayMs + ms), from);
        c.animation->start();
    }
    c.glideClock.start();
    if (!isVisible()) c.animation->pause();
}

void NodeItem::holdGlide(Channel& c, bool shown) {
    if (!c.animation || !c.glideClock.isValid()) return;
    if (!shown && c.animation->state() == QAbstractAnimation::Running) {
        c.animation->pause();
    } else if (shown && c.animation->state() == QAbstractAnimation::Paused) {
        // The clock keeps running while the animation is paused. For a 1000 ms glide hidden at 200
        // and shown at 600, it jumps to 600 and goes on; shown at 1500, it goes straight to the
        // end.
        const qint64 at = c.glideClock.elapsed();
        if (at >= c.animation->duration()) {
            c.animation->setCurrentTime(c.animation->duration());  // ends it at its end value
        } else {
            c.animation->setCurrentTime(int(at));
            c.animation->resume();
        }
    }
}

void NodeItem::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    // Sent for every item whose visibility in effect changed, also through a parent.
    if (change == ItemVisibleHasChanged) {
        holdGlide(x_, data.boolValue);
        holdGlide(y_, data.boolValue);
    }
}

// Only a change of the transform's own values redoes it: moves and fades are most changes.
void NodeItem::place(bool turned) {
    // The node's position is that of its anchor, so the box starts a share of its size earlier:
    // nodeX 100, anchorX 0.5 and width 40 give x 80, before any slide.
    setX(x_.value - anchorX_ * width() + slideX_);
    setY(y_.value - anchorY_ * height() + slideY_);
    setOpacity(alpha_.value * fade_);
    // Only alpha hides the item here; a fade of 0 leaves it visible with opacity 0.
    setVisible(shown_ && alpha_.value > 0);
    if (turned) transform_->changed();
    emit placed();
}

// place() moves the item and so comes back here, but with the size unchanged, which ends the
// recursion.
void NodeItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The anchor point is a share of the size: a new size moves the box and the transform's origin.
    if (newGeometry.size() != oldGeometry.size()) place(true);
}

#define NODE_SETTER(Name, member, turns) \
    void NodeItem::Name(qreal v) {       \
        if (member == v) return;         \
        member = v;                      \
        place(turns);                    \
    }
NODE_SETTER(setAnchorX, anchorX_, true)
NODE_SETTER(setAnchorY, anchorY_, true)
NODE_SETTER(setSlideX, slideX_, false)
NODE_SETTER(setSlideY, slideY_, false)
NODE_SETTER(setFade, fade_, false)
#undef NODE_SETTER

void NodeItem::setUpright(bool v) {
    if (upright_ == v) return;
    upright_ = v;
    // Connected once and kept when upright is switched off; the handler checks the flag itself.
    // Items with a width turn about their own box and need no word from their children.
    if (v && !followsChildren_)
        followsChildren_ = connect(this, &QQuickItem::childrenRectChanged, this, [this] {
            if (upright_ && width() <= 0) place(true);
        });
    place(true);
}

void NodeItem::setShown(bool v) {
    if (shown_ == v) return;
    shown_ = v;
    place();
}

PictureItem::PictureItem(Loader load, QQuickItem* parent) : NodeItem(parent), load_(std::move(load)) {
    setFlag(ItemHasContents);
}

void PictureItem::setSource(const QUrl& source) {
    if (source == source_) return;
    source_ = source;
    // Loaded at once, because resize() may need the picture's own size.
    picture_ = source.isEmpty() ? QImage() : load_(source);
    newPicture_ = true;
    resize();
    update();
    emit sourceChanged();
}

void PictureItem::setBoxW(qreal w) {
    boxW_ = w;
    resize();
}

void PictureItem::setBoxH(qreal h) {
    boxH_ = h;
    resize();
}

void PictureItem::resize() {
    // Each side falls back on its own: a 64 by 32 picture with boxW 100 and boxH 0 becomes 100 by
    // 32, without keeping its proportions.
    setSize(QSizeF(boxW_ > 0 ? boxW_ : picture_.width(), boxH_ > 0 ? boxH_ : picture_.height()));
}

QSGNode* PictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (picture_.isNull() || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        auto* node = static_cast<SoftwarePictureNode*>(old);
        if (!node) {
            node = new SoftwarePictureNode(*window());
            // A fresh node holds no picture, even if an earlier node already cleared the flag.
            newPicture_ = true;
        }
        if (newPicture_ || node->rect() != boundingRect()) node->set(picture_, boundingRect());
        newPicture_ = false;
        return node;
    }
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when it gets another or goes away, so replacing a picture
        // leaks nothing.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        newPicture_ = true;
    }
    if (newPicture_) {
        node->setTexture(window()->createTextureFromImage(picture_));
        newPicture_ = false;
    }
    node->setRect(boundingRect());
    return node;
}

void registerNodeItemType() {
    static const int id = qmlRegisterType<NodeItem>("Trelvo", 1, 0, "NodeItem");
    (void)id;
}
