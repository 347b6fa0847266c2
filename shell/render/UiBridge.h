#pragma once
// What the QML items may do: report touches in content coordinates and the semantic events of the
// widgets, by name. Every call goes straight to the core's stage; nothing is decided here.

#include <QObject>
#include <QPointF>
#include <QUrl>

class QQuickItem;
class AssetStore;
namespace engine {
class Stage;
}

class UiBridge final : public QObject {
    Q_OBJECT
  public:
    UiBridge(engine::Stage& stage, AssetStore& assets, QObject* parent = nullptr);
    // The item whose coordinates are content coordinates.
    void setContent(QQuickItem* content) { content_ = content; }
    // A mirrored layout (Mirror.h): the core's x of a touch is the mirror image of the drawn one.
    void setMirrored(bool mirrored) { mirrored_ = mirrored; }

    // Touches on the background: phase 0 began, 1 moved, 2 ended, 3 cancelled; an end close to
    // where the touch began is also a tap.
    Q_INVOKABLE void touch(qreal x, qreal y, int phase);
    // The same from a point in another item's coordinates.
    Q_INVOKABLE void touchFrom(QQuickItem* item, qreal x, qreal y, int phase);

    Q_INVOKABLE void press(const QString& name);
    Q_INVOKABLE void release(const QString& name, bool inside);
    Q_INVOKABLE void slide(const QString& name, qreal value);
    Q_INVOKABLE void toggle(const QString& name);
    Q_INVOKABLE void choose(const QString& name, int index);
    Q_INVOKABLE void chooseRow(const QString& name, int index);
    Q_INVOKABLE void deleteRow(const QString& name, int index);
    Q_INVOKABLE void edit(const QString& name, bool editing);
    Q_INVOKABLE void scroll(const QString& name, qreal y);
    Q_INVOKABLE void drag(const QString& name, qreal distance);
    Q_INVOKABLE void pickDay(const QString& name, int day);
    Q_INVOKABLE void page(const QString& name, int months);
    Q_INVOKABLE void focus(const QString& name);
    Q_INVOKABLE void type(const QString& name, const QString& text);
    Q_INVOKABLE void submit(const QString& name);
    Q_INVOKABLE void endEditing(const QString& name);
    Q_INVOKABLE void pressButton(const QString& name, int index);

    Q_INVOKABLE QUrl image(const QString& path) const;

    static constexpr qreal kTapSlop = 10;  // content units a tap may wander

  private:
    engine::Stage& stage_;
    AssetStore& assets_;
    QQuickItem* content_ = nullptr;
    QPointF start_;
    bool mirrored_ = false;
};
