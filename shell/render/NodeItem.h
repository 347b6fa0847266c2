#pragma once
// The Qt Quick item of a display node. Its anchor point sits at (nodeX, nodeY); scale (negative
// mirrors) and rotation turn about that point. Timed changes animate over the milliseconds given
// just before them (xMs, yMs, scaleMs, rotMs, alphaMs); slideX, slideY and fade belong to scene
// transitions. Upright undoes a right-to-left layout's mirror inside the item's own box (a group's:
// what its children cover), so a text or a picture placed in mirror image still reads from left to
// right, and a map keeps east on the right. Groups and pictures are this
// item in C++, the first screens being mostly those; the other kinds are QML files built on it
// (registered as NodeItem in the module Trelvo).

#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QUrl>
#include <functional>

class QVariantAnimation;

class NodeItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(qreal nodeX READ nodeX WRITE setNodeX NOTIFY placed)
    Q_PROPERTY(qreal nodeY READ nodeY WRITE setNodeY NOTIFY placed)
    Q_PROPERTY(qreal anchorX READ anchorX WRITE setAnchorX NOTIFY placed)
    Q_PROPERTY(qreal anchorY READ anchorY WRITE setAnchorY NOTIFY placed)
    Q_PROPERTY(qreal scaleX READ scaleX WRITE setScaleX NOTIFY placed)
    Q_PROPERTY(qreal scaleY READ scaleY WRITE setScaleY NOTIFY placed)
    Q_PROPERTY(qreal rot READ rot WRITE setRot NOTIFY placed)
    Q_PROPERTY(qreal alpha READ alpha WRITE setAlpha NOTIFY placed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY placed)
    Q_PROPERTY(qreal slideX READ slideX WRITE setSlideX NOTIFY placed)
    Q_PROPERTY(qreal slideY READ slideY WRITE setSlideY NOTIFY placed)
    Q_PROPERTY(qreal fade READ fade WRITE setFade NOTIFY placed)
    Q_PROPERTY(bool upright READ upright WRITE setUpright NOTIFY placed)
    Q_PROPERTY(qreal xMs MEMBER xMs_)
    Q_PROPERTY(qreal yMs MEMBER yMs_)
    Q_PROPERTY(qreal scaleMs MEMBER scaleMs_)
    Q_PROPERTY(qreal rotMs MEMBER rotMs_)
    Q_PROPERTY(qreal alphaMs MEMBER alphaMs_)

  public:
    explicit NodeItem(QQuickItem* parent = nullptr);
    ~NodeItem() override;

    qreal nodeX() const { return x_.value; }
    qreal nodeY() const { return y_.value; }
    qreal anchorX() const { return anchorX_; }
    qreal anchorY() const { return anchorY_; }
    qreal scaleX() const { return scaleX_.value; }
    qreal scaleY() const { return scaleY_.value; }
    qreal rot() const { return rot_.value; }
    qreal alpha() const { return alpha_.value; }
    bool shown() const { return shown_; }
    qreal slideX() const { return slideX_; }
    qreal slideY() const { return slideY_; }
    qreal fade() const { return fade_; }
    bool upright() const { return upright_; }

    void setNodeX(qreal v) { move(x_, v, xMs_); }
    void setNodeY(qreal v) { move(y_, v, yMs_); }
    void setAnchorX(qreal v);
    void setAnchorY(qreal v);
    void setScaleX(qreal v) { move(scaleX_, v, scaleMs_); }
    void setScaleY(qreal v) { move(scaleY_, v, scaleMs_); }
    void setRot(qreal v) { move(rot_, v, rotMs_); }
    void setAlpha(qreal v) { move(alpha_, v, alphaMs_); }
    void setShown(bool v);
    void setSlideX(qreal v);
    void setSlideY(qreal v);
    void setFade(qreal v);
    void setUpright(bool v);
    // A timed move of nodeX (x true) or nodeY: stands at `from` for delayMs, then glides to `to`
    // over ms. A later set of the same value stops it where it is.
    void glide(bool x, qreal from, qreal to, int delayMs, int ms);

  signals:
    void placed();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

  private:
    class AnchorTransform;
    // A value that follows its target at once, or over the milliseconds set for it.
    struct Channel {
        qreal value = 0;
        bool turns = false;  // part of the transform about the anchor
        QVariantAnimation* animation = nullptr;
        QElapsedTimer glideClock;  // running since the glide began
    };
    void move(Channel& c, qreal to, qreal ms);
    // A glide that nobody sees (the heart chart is hidden most of a workout) waits and catches up
    // when shown, instead of moving its item every frame and so asking for every frame.
    void holdGlide(Channel& c, bool shown);
    void place(bool turned = false);

    Channel x_, y_, scaleX_{1, true}, scaleY_{1, true}, rot_{0, true}, alpha_{1};
    qreal anchorX_ = 0.5, anchorY_ = 0.5;
    bool shown_ = true;
    qreal slideX_ = 0, slideY_ = 0, fade_ = 1;
    bool upright_ = false;
    QMetaObject::Connection followsChildren_;  // an upright group turns about its children's middle
    qreal xMs_ = 0, yMs_ = 0, scaleMs_ = 0, rotMs_ = 0, alphaMs_ = 0;
    AnchorTransform* transform_;
};

// A picture node: the picture drawn over its box, or in its own size when the box is 0. Greyscale
// is part of the source ("image://grey/...").
class PictureItem final : public NodeItem {
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY sourceChanged)
    Q_PROPERTY(qreal boxW READ boxW WRITE setBoxW)
    Q_PROPERTY(qreal boxH READ boxH WRITE setBoxH)

  public:
    using Loader = std::function<QImage(const QUrl&)>;
    PictureItem(Loader load, QQuickItem* parent = nullptr);

    QUrl source() const { return source_; }
    QSize sourceSize() const { return picture_.size(); }
    const QImage& picture() const { return picture_; }
    qreal boxW() const { return boxW_; }
    qreal boxH() const { return boxH_; }
    void setSource(const QUrl& source);
    void setBoxW(qreal w);
    void setBoxH(qreal h);

  signals:
    void sourceChanged();

  protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

  private:
    void resize();

    Loader load_;
    QUrl source_;
    QImage picture_;
    bool newPicture_ = false;
    qreal boxW_ = 0, boxH_ = 0;
};

// Makes NodeItem known to QML ("import Trelvo"); once per process.
void registerNodeItemType();
