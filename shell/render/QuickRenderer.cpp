/*
 * Mirrors the core's display tree in a table of entries, each with a node's last told state, its
 * links and its item, so that every change is first recorded there and then pushed to the item as
 * properties. That recorded state also feeds what depends on ancestors: which nodes stay upright
 * in a mirrored display and how much room a text has. A parent must be told before its children,
 * and a widget's host and content nodes before the widget, since unknown ids are ignored. The
 * QObject parent decides who deletes an item, the visual parent only where it is drawn.
 */
#include "QuickRenderer.h"

#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <algorithm>

#include "AssetStore.h"
#include "LedTextItem.h"
#include "Mirror.h"
#include "NodeItem.h"
#include "NodeProps.h"
#include "UiBridge.h"
#include "WidgetProps.h"

QuickRenderer::QuickRenderer(QQmlEngine& engine, Layers layers, UiBridge& ui, AssetStore& assets)
    : engine_(engine), layers_(layers), ui_(ui), assets_(assets) {
    registerNodeItemType();
}

// Deletes at once, not later, so the items have let go of their pictures when this returns.
// Widgets go first; content shown in one survives that, because its QObject parent is its node's
// parent. Deleting the root items then takes the rest of the tree along.
QuickRenderer::~QuickRenderer() {
    for (auto& [name, item] : widgets_) delete item.data();
    for (auto& [id, e] : nodes_)
        if (e.parent == 0) delete e.item.data();
}

namespace {
QUrl qmlUrl(const QString& file) {
    return QUrl(QStringLiteral("qrc:/trelvo/qml/") + file);
}
}  // namespace

// The cache shares one QImage between items. A hit is answered before the clean-up below, so a
// picture no item shows any more can still be reused if it is the one asked for. Detached means
// that the cache holds the last reference.
QImage QuickRenderer::picture(const QUrl& url) {
    if (const auto it = pictures_.find(url); it != pictures_.end()) return it.value();
    // Drop what no item shows any more.
    pictures_.removeIf([](const auto& entry) { return entry.value().isDetached(); });
    if (url.isLocalFile()) {  // a glyph sheet
        const QImage img(url.toLocalFile());
        // A null image is not kept: the next request tries the file again.
        if (!img.isNull()) pictures_.insert(url, img);
        return img;
    }
    auto* provider = dynamic_cast<QQuickImageProvider*>(engine_.imageProvider(url.host()));
    if (!provider) return {};
    QSize size;
    // Without scheme and authority that URL reads "/x.png"; mid(1) drops the slash and leaves the
    // id "x.png".
    const QImage img = provider->requestImage(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1),
                                              &size, QSize());
    if (!img.isNull()) pictures_.insert(url, img);
    return img;
}

// The kinds made in C++ get their properties before they get a parent, so they enter the scene
// with their values set. The others go through create(), which can return null.
QQuickItem* QuickRenderer::makeNode(const engine::NodeState& node, QQuickItem* parent) {
    const QVariantMap props = allNodeProperties(node, assets_);
    NodeItem* item = nullptr;
    switch (node.kind) {
        case engine::NodeKind::Group:
            item = new NodeItem;
            break;
        case engine::NodeKind::Image:
            item = new PictureItem([this](const QUrl& url) { return picture(url); });
            break;
        case engine::NodeKind::LedText:
            item = new LedTextItem([this](const QUrl& url) { return picture(url); });
            break;
        default:
            return create(nodeFile(node.kind), props, parent);
    }
    for (auto p = props.begin(); p != props.end(); ++p) item->setProperty(p.key().toUtf8(), p.value());
    item->setParent(parent);
    item->setParentItem(parent);
    return item;
}

void QuickRenderer::compile(const QStringList& files) {
    for (const QString& file : files) component(file);
}

// The components are held in preloads_ so that the asynchronous compilation is not cut short;
// component() later makes its own for the same URL. Files that already have one are skipped.
void QuickRenderer::preload(const QStringList& files) {
    for (const QString& file : files)
        if (!components_.count(file))
            preloads_.push_back(
                std::make_unique<QQmlComponent>(&engine_, qmlUrl(file), QQmlComponent::Asynchronous));
}

QQmlComponent* QuickRenderer::component(const QString& file) {
    // The slot is made on first use and kept even when compilation fails, so a broken file is
    // compiled and reported once.
    auto& c = components_[file];
    if (!c) {
        // A file still compiling for preload() is waited for, not compiled again.
        c = std::make_unique<QQmlComponent>(&engine_, qmlUrl(file), QQmlComponent::PreferSynchronous);
        if (c->isError()) errors_ << c->errorString();
    }
    return c.get();
}

QQuickItem* QuickRenderer::create(const QString& file, const QVariantMap& props, QQuickItem* parent) {
    QQmlComponent* c = component(file);
    // The error is already in errors_, put there by component().
    if (!c->isReady()) return nullptr;
    // Initial properties are set before the bindings are first evaluated, so the QML never sees
    // the item without them.
    QObject* o = c->createWithInitialProperties(props, engine_.rootContext());
    auto* item = qobject_cast<QQuickItem*>(o);
    // Also reached when the file's root object is not an item; that object is then deleted here.
    if (!item) {
        errors_ << file + QStringLiteral(": ") + c->errorString();
        delete o;
        return nullptr;
    }
    // Keeps the JavaScript garbage collector from deleting an item that QML code has got hold of.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // The QObject parent owns the item with its subtree; the visual parent may differ (widget content).
    item->setParent(parent);
    item->setParentItem(parent);
    return item;
}

// A node with an unknown parent is dropped. One whose parent has an entry but no item still gets
// an entry, so its own children and later changes are tracked without anything being drawn.
void QuickRenderer::nodeCreated(const engine::NodeState& node, engine::NodeId parent) {
    if (auto it = nodes_.find(node.id); it != nodes_.end()) {
        // Told again (a new observer's replay): bring the item up to date.
        it->second.state = node;
        if (it->second.item) {
            const QVariantMap props = allNodeProperties(node, assets_);
            for (auto p = props.begin(); p != props.end(); ++p)
                it->second.item->setProperty(p.key().toUtf8(), p.value());
        }
        return;
    }
    QQuickItem* parentItem = layers_.nodes;
    if (parent != 0) {
        const auto p = nodes_.find(parent);
        if (p == nodes_.end()) return;
        // New nodes go to the end of the list, which nodeReordered() relies on as the stacking
        // order.
        p->second.children.push_back(node.id);
        parentItem = p->second.item;
    }
    Entry& e = nodes_[node.id];
    e.state = node;
    e.parent = parent;
    if (parentItem) e.item = makeNode(node, parentItem);
    // Both calls walk up the entries from this one, so state, parent and item must be filled in
    // before.
    placeUpright(e);
    fitText(node.id);
}

// Records the value even when there is no item, since the upright and fitting rules read the
// states of ancestors.
void QuickRenderer::nodeChanged(engine::NodeId id, engine::Prop prop, const engine::PropValue& value,
                                std::int64_t transitionMs) {
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    Entry& e = it->second;
    // A value set directly ends a recorded motion of the same property; a motion of another
    // property stays.
    if (e.state.motion && e.state.motion->prop == prop) e.state.motion.reset();
    e.state.set(prop, value);
    if (!e.item) return;
    // The duration is written before the value, so it is in place when the value changes. An
    // untimed change writes 0, which clears the duration of an earlier timed one.
    if (const QString d = durationProperty(prop); !d.isEmpty())
        e.item->setProperty(d.toUtf8(), qint64(std::max<std::int64_t>(transitionMs, 0)));
    QVariantMap props;
    nodeProperties(props, e.state, prop, assets_);
    for (auto p = props.begin(); p != props.end(); ++p) e.item->setProperty(p.key().toUtf8(), p.value());
    // Whether a node keeps its reading direction is judged from its state, which the new path is
    // part of.
    if (prop == engine::Prop::Path) placeUpright(e);
    // The flag also decides for everything below the node, so all nodes are judged again.
    if (prop == engine::Prop::Unmirrored)
        for (const auto& [other, entry] : nodes_) placeUpright(entry);
    fitAfterChange(e, prop);
}

// Inside an unmirrored node everything is drawn as it is already: turned once, with it.
void QuickRenderer::placeUpright(const Entry& e) const {
    if (!e.item) return;
    bool turnedWith = false;
    // Climbs until an unmirrored ancestor is found or the root is passed. With an unmirrored group
    // holding an unmirrored picture, only the group is turned; a second turn would put the picture
    // back in mirror image.
    for (engine::NodeId p = e.parent; p != 0 && !turnedWith;) {
        const auto it = nodes_.find(p);
        if (it == nodes_.end()) break;
        turnedWith = it->second.state.unmirrored;
        p = it->second.parent;
    }
    const bool turn = !turnedWith && (e.state.unmirrored || keepsItsReadingDirection(e.state));
    e.item->setProperty("upright", mirrored_ && turn);
}

// The widget's inside reads from left to right (WidgetItem.qml); the display content it hosts is
// mirrored again about the widget's middle, as the display tree outside it is.
void QuickRenderer::mirrorHost(QQuickItem* widget) const {
    auto* host = widget ? widget->property("contentHost").value<QQuickItem*>() : nullptr;
    if (!host) return;
    // Only direct children are searched, so a mirror belonging to an item deeper inside is not
    // taken for this host's.
    auto* mirror = host->findChild<MirrorAbout*>(QString(), Qt::FindDirectChildrenOnly);
    // The transform is made the first time it is needed and from then on only switched on and off,
    // so repeated calls do not stack several of them.
    if (!mirror && mirrored_) {
        mirror = new MirrorAbout(*host, *widget);
        mirror->appendToItem(host);
    }
    if (mirror) mirror->setOn(mirrored_);
}

void QuickRenderer::setMirrored(bool mirrored) {
    if (mirrored_ == mirrored) return;
    // Set before the loops, because placeUpright() and mirrorHost() read it.
    mirrored_ = mirrored;
    for (const auto& [id, e] : nodes_) placeUpright(e);
    for (const auto& [name, item] : widgets_) mirrorHost(item);
}

// One glide through the steps: it passes each step's value as the step falls due.
void QuickRenderer::nodeMoved(engine::NodeId id, const engine::Motion& m, std::int64_t nowMs) {
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    Entry& e = it->second;
    // The state holds the starting value while the motion runs; the steps themselves are in the
    // motion.
    e.state.set(m.prop, m.from);
    e.state.motion = m;
    auto* item = qobject_cast<NodeItem*>(e.item.data());
    if (!item) return;
    // The glide begins one interval before the first step, or now if that is past. With firstMs
    // 1000, everyMs 100 and lastMs() 1400, at nowMs 800 it is given an offset of 100 and a length
    // of 500; at nowMs 950, 0 and 450. Past the last step the length is 0.
    const std::int64_t begin = std::max(nowMs, m.firstMs - m.everyMs);
    item->glide(m.prop == engine::Prop::X, m.from, m.to(), int(begin - nowMs),
                int(std::max<std::int64_t>(m.lastMs() - begin, 0)));
}

// Drops the entries of a whole subtree; the items are left to nodeRemoved(). The child list is
// moved out first, since erasing the entry destroys it.
void QuickRenderer::forget(engine::NodeId id) {
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    const std::vector<engine::NodeId> children = std::move(it->second.children);
    nodes_.erase(it);
    contents_.erase(id);
    for (engine::NodeId c : children) forget(c);
}

void QuickRenderer::nodeRemoved(engine::NodeId id) {
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    // The parent's list must lose the id while the entry, which knows the parent, still exists.
    if (auto p = nodes_.find(it->second.parent); p != nodes_.end()) std::erase(p->second.children, id);
    if (QQuickItem* item = it->second.item) {
        // Gone from the screen at once; deleted later, since the removal may come from one of its
        // own handlers.
        item->setVisible(false);
        item->setParentItem(nullptr);
        item->deleteLater();
    }
    forget(id);
}

// The index counts positions after the node has been taken out, and one beyond the end means last.
// With siblings 5, 6, 7, moving 5 to index 1 gives 6, 5, 7, and its item is stacked just below
// that of 7.
void QuickRenderer::nodeReordered(engine::NodeId id, std::size_t index) {
    const auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    const auto p = nodes_.find(it->second.parent);
    if (p == nodes_.end()) return;
    auto& siblings = p->second.children;
    std::erase(siblings, id);
    index = std::min(index, siblings.size());
    siblings.insert(siblings.begin() + std::ptrdiff_t(index), id);
    QQuickItem* item = it->second.item;
    if (!item) return;
    // Stacking works only between items with the same visual parent, so a sibling drawn inside a
    // widget, or one without an item, gives null and the item's stacking is left alone.
    auto sibling = [&](std::size_t i) -> QQuickItem* {
        QQuickItem* s = nodes_[siblings[i]].item;
        return s && s->parentItem() == item->parentItem() ? s : nullptr;
    };
    if (index + 1 < siblings.size()) {
        if (QQuickItem* next = sibling(index + 1)) item->stackBefore(next);
    } else if (index > 0) {
        if (QQuickItem* prev = sibling(index - 1)) item->stackAfter(prev);
    }
}

void QuickRenderer::widgetCreated(const engine::WidgetState& w) {
    // A widget of the same name is replaced, not doubled.
    widgetDestroyed(w.name);
    QQuickItem* parent = layers_.widgets;
    if (w.host != 0) {
        const auto h = nodes_.find(w.host);
        if (h == nodes_.end()) return;
        parent = h->second.item;
    }
    if (!parent) return;
    QVariantMap init{{"name", QString::fromStdString(w.name)},
                     {"props", widgetProperties(w)},
                     {"ui", QVariant::fromValue(static_cast<QObject*>(&ui_))}};
    QQuickItem* item = create(widgetFile(w.kind), init, parent);
    // Nothing is entered in widgets_ after a failure, so the next widgetUpdated() tries again.
    if (!item) return;
    // A widget in a node's group is drawn in the group's order, like the nodes beside it: a text
    // added after a bar lies over it. Kinds that lie above everything (text fields) keep their place.
    if (w.host != 0 && item->z() == 1) item->setZ(0);
    widgets_[w.name] = item;
    mirrorHost(item);
    adoptContent(w, item);
}

void QuickRenderer::adoptContent(const engine::WidgetState& w, QQuickItem* item) {
    const auto content = widgetContent(w);
    if (!content) return;
    const auto it = nodes_.find(*content);
    auto* host = item->property("contentHost").value<QQuickItem*>();
    if (it == nodes_.end() || !it->second.item || !host) return;
    // Drawn inside the widget, so the widget clips it; its QObject parent stays its node's parent.
    it->second.item->setParentItem(host);
    // Marked before fitting, because fitText() learns from contents_ that a text is inside a
    // widget.
    contents_.insert(*content);
    fitTexts(*content);
}

void QuickRenderer::widgetUpdated(const engine::WidgetState& w) {
    const auto it = widgets_.find(w.name);
    // The pointer is null when the item was deleted along with the node that hosted it; the widget
    // is then made anew.
    if (it == widgets_.end() || !it->second) return widgetCreated(w);
    it->second->setProperty("props", widgetProperties(w));
}

void QuickRenderer::widgetDestroyed(const std::string& name) {
    const auto it = widgets_.find(name);
    if (it == widgets_.end()) return;
    if (QQuickItem* item = it->second) {
        // Content the widget showed goes back to its own parent until the core removes it.
        if (auto* host = item->property("contentHost").value<QQuickItem*>())
            for (QQuickItem* child : host->childItems())
                child->setParentItem(qobject_cast<QQuickItem*>(child->parent()));
        item->setVisible(false);
        item->setParentItem(nullptr);
        item->deleteLater();
    }
    widgets_.erase(it);
}

void QuickRenderer::animate(QQuickItem* item, const char* property, qreal from, qreal to, std::int64_t ms) {
    // The item is the animation's parent too, so deleting the item in mid-flight ends the
    // animation with it.
    auto* a = new QPropertyAnimation(item, property, item);
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(int(ms));
    a->setEasingCurve(QEasingCurve::OutQuad);
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

void QuickRenderer::sceneTransition(const engine::SceneTransition& t) {
    QQuickItem* to = item(t.toGroup);
    QQuickItem* from = item(t.fromGroup);
    if (t.ms <= 0 || t.effect == engine::Effect::None) return;
    const qreal w = layers_.nodes ? layers_.nodes->width() : 0;
    const qreal h = layers_.nodes ? layers_.nodes->height() : 0;
    // The new group comes in from distance to 0 while the old one leaves from 0 to -distance. With
    // a width of 320, SlideLeft starts the new one at 320 and ends the old one at -320. Either
    // group may be missing.
    auto slide = [&](const char* prop, qreal distance) {
        if (to) animate(to, prop, distance, 0, t.ms);
        if (from) animate(from, prop, 0, -distance, t.ms);
    };
    switch (t.effect) {
        case engine::Effect::SlideLeft:
            slide("slideX", w);
            break;
        case engine::Effect::SlideRight:
            slide("slideX", -w);
            break;
        case engine::Effect::SlideUp:
            slide("slideY", h);
            break;
        case engine::Effect::Fade:
            if (to) animate(to, "fade", 0, 1, t.ms);
            if (from) animate(from, "fade", 1, 0, t.ms);
            break;
        case engine::Effect::None:
            break;
    }
}

// Null for an unknown node and for one whose item could not be made.
QQuickItem* QuickRenderer::item(engine::NodeId id) const {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second.item.data();
}

QQuickItem* QuickRenderer::widget(const std::string& name) const {
    const auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second.data();
}

// --- Text fitting -----------------------------------------------------------------------------

namespace {
// The screen's margins for texts: the readouts' labels keep 10 from the left side, and the right
// column ends 4 short of the right side.
constexpr double kTextLeft = 10, kTextRight = 4;
}  // namespace

void QuickRenderer::fitText(engine::NodeId id) {
    const auto it = nodes_.find(id);
    if (it == nodes_.end() || !it->second.item || it->second.state.kind != engine::NodeKind::Text) return;
    const engine::NodeState& s = it->second.state;
    double x = s.x, scale = s.scaleX;
    bool onScreen = layers_.nodes != nullptr;
    for (engine::NodeId p = it->second.parent; p != 0 && onScreen;) {
        const auto up = nodes_.find(p);
        if (up == nodes_.end()) break;
        if (contents_.count(p)) onScreen = false;
        // Converts x from the parent's coordinates to those one level up. A text at 50 in a group
        // at 20 with scale 2 lands at 120, and the scale grows to 2.
        x = up->second.state.x + x * up->second.state.scaleX;
        scale *= up->second.state.scaleX;
        p = up->second.parent;
    }
    double room = s.room;
    // A scale of 0 would divide by zero below; such a text keeps the core's room.
    if (onScreen && scale != 0) {
        const double w = layers_.nodes->width(), a = s.anchorX;
        double screen = w;
        // The anchor is the fraction of the text lying left of x. With width 400, x 120 and anchor
        // 0.5, the left side allows (120 - 10) / 0.5 = 220 and the right side (396 - 120) / 0.5 =
        // 552, so 220 counts. At anchor 0 or 1 one side has no text and would divide by zero.
        if (a > 0) screen = std::min(screen, (x - kTextLeft) / a);
        if (a < 1) screen = std::min(screen, (w - kTextRight - x) / (1 - a));
        // Back to the text's own units: 220 at scale 2 is 110. The floor of 1 keeps the room
        // positive when the anchor point lies outside the margins, since 0 from the core counts as
        // no limit.
        screen = std::max(1.0, screen / std::abs(scale));
        room = room > 0 ? std::min(room, screen) : screen;
    }
    it->second.item->setProperty("room", room);
}

// Stops at each text it meets and descends through everything else, so one call refits all texts
// under a moved group.
void QuickRenderer::fitTexts(engine::NodeId subtree) {
    const auto it = nodes_.find(subtree);
    if (it == nodes_.end()) return;
    if (it->second.state.kind == engine::NodeKind::Text) return fitText(subtree);
    for (engine::NodeId c : it->second.children) fitTexts(c);
}

void QuickRenderer::fitAfterChange(const Entry& e, engine::Prop prop) {
    using P = engine::Prop;
    // Only the horizontal placement matters, as the room is a width. For a group it shifts or
    // scales every text below.
    const bool placement = prop == P::X || prop == P::ScaleX || prop == P::AnchorX;
    if (e.state.kind == engine::NodeKind::Text && (placement || prop == P::Room)) fitText(e.state.id);
    if (e.state.kind == engine::NodeKind::Group && placement) fitTexts(e.state.id);
}
