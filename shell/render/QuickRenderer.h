#pragma once
// Applies the core's change stream to Qt Quick items: one item per display node (see NodeItem.h),
// one QML item per widget, and the animations of timed changes and scene transitions.

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Render.h"

class QQmlComponent;
class QQmlEngine;
class AssetStore;
class UiBridge;

class QuickRenderer final : public engine::RenderObserver {
  public:
    struct Layers {
        QQuickItem* nodes = nullptr;    // the root node's item goes here
        QQuickItem* widgets = nullptr;  // widgets hosted above the scenes
    };
    QuickRenderer(QQmlEngine& engine, Layers layers, UiBridge& ui, AssetStore& assets);
    ~QuickRenderer() override;

    void nodeCreated(const engine::NodeState& node, engine::NodeId parent) override;
    void nodeChanged(engine::NodeId id, engine::Prop prop, const engine::PropValue& value,
                     std::int64_t transitionMs) override;
    void nodeMoved(engine::NodeId id, const engine::Motion& motion, std::int64_t nowMs) override;
    void nodeRemoved(engine::NodeId id) override;
    void nodeReordered(engine::NodeId id, std::size_t index) override;
    void widgetCreated(const engine::WidgetState& widget) override;
    void widgetUpdated(const engine::WidgetState& widget) override;
    void widgetDestroyed(const std::string& name) override;
    void sceneTransition(const engine::SceneTransition& transition) override;

    // Compiles these QML files now.
    void compile(const QStringList& files);
    // Starts compiling these QML files on the engine's loader thread; the items made from them
    // later wait only for what is not done by then.
    void preload(const QStringList& files);

    // Draws the display tree from now on in mirror image (Mirror.h), the items already made too.
    void setMirrored(bool mirrored);

    // For tests and scripts.
    QQuickItem* item(engine::NodeId id) const;
    QQuickItem* widget(const std::string& name) const;
    // Problems met while creating items (QML errors), so tests can show them.
    const QStringList& errors() const { return errors_; }

  private:
    struct Entry {
        engine::NodeState state;
        engine::NodeId parent = 0;
        std::vector<engine::NodeId> children;
        QPointer<QQuickItem> item;
    };
    QQmlComponent* component(const QString& file);
    QQuickItem* create(const QString& file, const QVariantMap& props, QQuickItem* parent);
    QQuickItem* makeNode(const engine::NodeState& node, QQuickItem* parent);
    // A picture from the engine's providers; items showing the same file share it.
    QImage picture(const QUrl& url);
    void forget(engine::NodeId id);
    void adoptContent(const engine::WidgetState& widget, QQuickItem* item);
    void animate(QQuickItem* item, const char* property, qreal from, qreal to, std::int64_t ms);
    // Text fitting: a one-line text's room is what the screen leaves it from its anchor point,
    // narrowed to the room the core gave it; texts inside a widget keep the core's room only.
    void fitText(engine::NodeId id);
    void fitTexts(engine::NodeId subtree);
    void fitAfterChange(const Entry& e, engine::Prop prop);
    void placeUpright(const Entry& e) const;
    void mirrorHost(QQuickItem* widget) const;

    QQmlEngine& engine_;
    Layers layers_;
    UiBridge& ui_;
    AssetStore& assets_;
    std::map<QString, std::unique_ptr<QQmlComponent>> components_;
    std::vector<std::unique_ptr<QQmlComponent>> preloads_;
    std::unordered_map<engine::NodeId, Entry> nodes_;
    std::unordered_set<engine::NodeId> contents_;  // widgets' own content groups
    std::unordered_map<std::string, QPointer<QQuickItem>> widgets_;
    QHash<QUrl, QImage> pictures_;
    QStringList errors_;
    bool mirrored_ = false;
};
