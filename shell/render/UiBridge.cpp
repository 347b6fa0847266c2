/*
 * Passes what happens in the QML scene on to the engine's stage. Background touches go through
 * touch(), which mirrors x if needed, handles the keyboard and adds a tap to a short touch;
 * touchFrom() first maps a point into content coordinates and then joins the same path. The widget
 * events only have their texts converted and are handed to stage_.widgets() under the widget's
 * name.
 */
#include "UiBridge.h"

#include <QLineF>
#include <QQuickItem>

#include "AssetStore.h"
#include "engine/Stage.h"
#include "engine/Widgets.h"

namespace {

std::string s(const QString& text) {
    return text.toStdString();
}

}  // namespace

UiBridge::UiBridge(engine::Stage& stage, AssetStore& assets, QObject* parent)
    : QObject(parent), stage_(stage), assets_(assets) {}

// In a mirrored layout 400 wide, a touch drawn at x 30 reaches the stage as 370. start_ is stored
// after this flip, so both ends of the tap distance are in the same coordinates. A phase outside 0
// to 3 is clamped to the nearest one.
void UiBridge::touch(qreal x, qreal y, int phase) {
    if (mirrored_ && content_) x = content_->width() - x;
    const auto p = static_cast<engine::Phase>(std::clamp(phase, 0, 3));
    if (p == engine::Phase::Began) {
        start_ = {x, y};
        // A tap on the background takes the keyboard away from a text field.
        stage_.widgets().dismissKeyboard();
        if (content_) content_->forceActiveFocus();
    }
    stage_.touch(x, y, p);
    // The stage sees the end of the touch before the tap. From (100, 100) to (106, 108) is exactly
    // 10 and still a tap; a cancelled touch gives none.
    if (p == engine::Phase::Ended && QLineF(start_, {x, y}).length() <= kTapSlop) stage_.tap(x, y);
}

// Does no mirroring of its own, since touch() does it; doing it here too would undo the flip.
// Without an item or content the touch is dropped.
void UiBridge::touchFrom(QQuickItem* item, qreal x, qreal y, int phase) {
    if (!item || !content_) return;
    const QPointF p = item->mapToItem(content_, QPointF(x, y));
    touch(p.x(), p.y(), phase);
}

void UiBridge::press(const QString& name) {
    stage_.widgets().press(s(name));
}
void UiBridge::release(const QString& name, bool inside) {
    stage_.widgets().release(s(name), inside);
}
void UiBridge::slide(const QString& name, qreal value) {
    stage_.widgets().slide(s(name), value);
}
void UiBridge::toggle(const QString& name) {
    stage_.widgets().toggle(s(name));
}
void UiBridge::choose(const QString& name, int index) {
    stage_.widgets().choose(s(name), index);
}
void UiBridge::chooseRow(const QString& name, int index) {
    stage_.widgets().chooseRow(s(name), index);
}
void UiBridge::deleteRow(const QString& name, int index) {
    stage_.widgets().deleteRow(s(name), index);
}
void UiBridge::edit(const QString& name, bool editing) {
    stage_.widgets().edit(s(name), editing);
}
void UiBridge::scroll(const QString& name, qreal y) {
    stage_.widgets().scroll(s(name), y);
}
void UiBridge::drag(const QString& name, qreal distance) {
    stage_.widgets().drag(s(name), distance);
}
void UiBridge::pickDay(const QString& name, int day) {
    stage_.widgets().pickDay(s(name), day);
}
void UiBridge::page(const QString& name, int months) {
    stage_.widgets().page(s(name), months);
}
void UiBridge::focus(const QString& name) {
    stage_.widgets().focus(s(name));
}
void UiBridge::type(const QString& name, const QString& text) {
    stage_.widgets().type(s(name), s(text));
}
void UiBridge::submit(const QString& name) {
    stage_.widgets().submit(s(name));
}
void UiBridge::endEditing(const QString& name) {
    stage_.widgets().endEditing(s(name));
}
void UiBridge::pressButton(const QString& name, int index) {
    stage_.widgets().pressButton(s(name), index);
}

QUrl UiBridge::image(const QString& path) const {
    return assets_.image(s(path));
}
