/*
 * Paints one picture straight through the window's QPainter and avoids scaling it again while it
 * stays put. set() stores the picture and forgets earlier paints. Each render() compares the
 * item's transform with that of the previous paint; once they match, makeCopy() resamples the
 * picture into device pixels, and later paints blit that copy until the transform changes. Where
 * no copy is held, paintDirect() draws the picture itself.
 */
#include "SoftwarePicture.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {
// A still copy larger than this (a picture scaled up over a big window) is not kept.
constexpr qint64 kMaxCopyPixels = 2'000'000;
}  // namespace

// Clearing painted_ makes the next paint count as the first, so a new picture needs two paints in
// one place before it is copied.
void SoftwarePictureNode::set(const QImage& picture, const QRectF& rect) {
    picture_ = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                 : QImage::Format_RGB32);
    rect_ = rect;
    copy_ = QImage();
    painted_ = false;
    markDirty(QSGNode::DirtyMaterial);
}

// A 100x50 picture in a 100x50 rect that is only moved gives false: drawing it is already one to
// one, so a copy would gain nothing.
bool SoftwarePictureNode::resampled(const QTransform& at) const {
    return at.type() > QTransform::TxTranslate || rect_.size() != QSizeF(picture_.size());
}

void SoftwarePictureNode::paintDirect(QPainter& painter, const QTransform& at) {
    painter.setTransform(at);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(rect_, picture_);
}

void SoftwarePictureNode::makeCopy(const QTransform& at, qreal dpr, const QRect& device) {
    const QTransform toDevice = at * QTransform::fromScale(dpr, dpr);
    const QRect onScreen = toDevice.mapRect(rect_).toAlignedRect() & device;
    // The limit applies after cutting to the device. A 200x100 rect scaled by 1.5 at dpr 2 is
    // 600x300, or 180,000 pixels, and is kept; 2000x1500 is not. The qint64 keeps the product from
    // overflowing int.
    if (onScreen.isEmpty() || qint64(onScreen.width()) * onScreen.height() > kMaxCopyPixels) return;
    QImage copy(onScreen.size(), QImage::Format_ARGB32_Premultiplied);
    copy.fill(Qt::transparent);
    QPainter p(&copy);
    // As paintDirect() draws it, on the same pixel grid.
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Moves the visible part's top left to the copy's (0, 0).
    p.setTransform(toDevice * QTransform::fromTranslate(-onScreen.x(), -onScreen.y()));
    p.drawImage(rect_, picture_);
    p.end();
    copy.setDevicePixelRatio(dpr);
    copy_ = std::move(copy);
    copyAt_ = at;
    copyOrigin_ = onScreen.topLeft();
}

void SoftwarePictureNode::render(const RenderState* state) {
    auto* painter = static_cast<QPainter*>(
        window_.rendererInterface()->getResource(&window_, QSGRendererInterface::PainterResource));
    if (!painter || picture_.isNull() || rect_.isEmpty()) return;
    // An empty clip is a picture wholly outside it (a tile scrolled out of its list), not "no clip".
    const QRegion* clip = state->clipRegion();
    if (clip && clip->isEmpty()) return;
    painter->save();
    // In device coordinates, so before the transform.
    if (clip) painter->setClipRegion(*clip, Qt::ReplaceClip);
    painter->setOpacity(inheritedOpacity());
    const QTransform at = matrix()->toTransform();
    // Must be worked out before lastAt_ and painted_ are overwritten below.
    const bool still = painted_ && at == lastAt_;
    lastAt_ = at;
    painted_ = true;
    if (!copy_.isNull() && at != copyAt_) copy_ = QImage();  // it moved
    const QPaintDevice* device = painter->device();
    const qreal dpr = device->devicePixelRatio();
    if (copy_.isNull() && still && (resampled(at) || dpr != 1))
        makeCopy(at, dpr, QRect(0, 0, device->width(), device->height()));
    if (copy_.isNull()) {
        paintDirect(*painter, at);
    } else {
        // The copy already contains the transform, so it is drawn without one. The painter counts
        // in logical units, hence the division: at dpr 2 an origin of (300, 120) is drawn at (150,
        // 60).
        painter->setTransform(QTransform());
        painter->drawImage(QPointF(copyOrigin_) / dpr, copy_);
    }
    painter->restore();
}
