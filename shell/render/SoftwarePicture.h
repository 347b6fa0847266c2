#pragma once
// A picture as the software renderer (no graphics card) draws it. That renderer resamples a scaled
// picture wherever a frame repaints under it: on the workout screen the heart chart's points glide
// over the scaled backdrop and track, and resampling those was about a sixth of the app's CPU.
// This node draws the same pixels, but once a picture stands still (the same place on screen at
// two paints in a row) it is resampled once into a copy of its pixels there, and later frames
// copy those one to one.

#include <QImage>
#include <QPoint>
#include <QSGRenderNode>
#include <QTransform>

class QQuickWindow;

class SoftwarePictureNode final : public QSGRenderNode {
  public:
    explicit SoftwarePictureNode(QQuickWindow& window) : window_(window) {}

    // The picture drawn over rect (item coordinates), smoothly where it is scaled.
    void set(const QImage& picture, const QRectF& rect);

    void render(const RenderState* state) override;
    void releaseResources() override { copy_ = QImage(); }
    StateFlags changedStates() const override { return {}; }
    // A picture without alpha hides what lies under it (the renderer itself allows for turns).
    RenderingFlags flags() const override {
        return picture_.hasAlphaChannel() ? BoundedRectRendering : BoundedRectRendering | OpaqueRendering;
    }
    QRectF rect() const override { return rect_; }

  private:
    // Draws like the renderer's own picture node: under the item's transform, smoothly.
    void paintDirect(QPainter& painter, const QTransform& at);
    // Resamples the picture into copy_ as it stands on screen at `at`, unless that is too big.
    void makeCopy(const QTransform& at, qreal dpr, const QRect& device);
    bool resampled(const QTransform& at) const;

    QQuickWindow& window_;
    QImage picture_;  // premultiplied: what the raster engine blends fastest
    QRectF rect_;
    QTransform lastAt_;
    bool painted_ = false;
    QImage copy_;  // the picture's pixels on screen at copyAt_, its top left at copyOrigin_
    QTransform copyAt_;
    QPoint copyOrigin_;
};
