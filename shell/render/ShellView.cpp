#include "ShellView.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

#include "AssetStore.h"
#include "Fonts.h"
#include "Mirror.h"
#include "NodeProps.h"
#include "Pictures.h"
#include "QuickRenderer.h"
#include "UiBridge.h"
#include "WidgetProps.h"
#include "engine/Stage.h"
#include "engine/Widgets.h"

// Hands the change stream to the renderer and to a second observer.
class ShellView::Tee final : public engine::RenderObserver {
  public:
    Tee(engine::RenderObserver& a, engine::RenderObserver* b) : a_(a), b_(b) {}
    void nodeCreated(const engine::NodeState& n, engine::NodeId p) override {
        each([&](auto& o) { o.nodeCreated(n, p); });
    }
    void nodeChanged(engine::NodeId id, engine::Prop prop, const engine::PropValue& v,
                     std::int64_t ms) override {
        each([&](auto& o) { o.nodeChanged(id, prop, v, ms); });
    }
    void nodeMoved(engine::NodeId id, const engine::Motion& m, std::int64_t nowMs) override {
        each([&](auto& o) { o.nodeMoved(id, m, nowMs); });
    }
    void nodeRemoved(engine::NodeId id) override {
        each([&](auto& o) { o.nodeRemoved(id); });
    }
    void nodeReordered(engine::NodeId id, std::size_t i) override {
        each([&](auto& o) { o.nodeReordered(id, i); });
    }
    void widgetCreated(const engine::WidgetState& w) override {
        each([&](auto& o) { o.widgetCreated(w); });
    }
    void widgetUpdated(const engine::WidgetState& w) override {
        each([&](auto& o) { o.widgetUpdated(w); });
    }
    void widgetDestroyed(const std::string& n) override {
        each([&](auto& o) { o.widgetDestroyed(n); });
    }
    void sceneTransition(const engine::SceneTransition& t) override {
        each([&](auto& o) { o.sceneTransition(t); });
    }

  private:
    // The renderer gets a change before the second observer does. Only b_ may be absent.
    template <class F>
    void each(F f) {
        f(a_);
        if (b_) f(*b_);
    }
    engine::RenderObserver& a_;
    engine::RenderObserver* b_;
};

namespace {

// Visits a node before its children, and those in index order. Only a Group has children, so the
// kind test is also what makes the static_cast valid.
template <class F>
void forEachNode(const engine::Node& node, const F& f) {
    f(node);
    if (node.kind() != engine::NodeKind::Group) return;
    const auto& group = static_cast<const engine::Group&>(node);
    for (std::size_t i = 0; i < group.size(); ++i) forEachNode(group.child(i), f);
}

// The QML files of the nodes in a tree.
QStringList nodeFilesOf(const engine::Node& root) {
    QStringList files;
    forEachNode(root, [&](const engine::Node& node) {
        // A kind without a file is skipped and a file is listed once, where it first turns up: ten
        // nodes of one kind add one name.
        if (const QString f = nodeFile(node.kind()); !f.isEmpty() && !files.contains(f)) files << f;
    });
    return files;
}

// The QML files of the stage's widgets.
QStringList widgetFilesOf(engine::Stage& stage) {
    QStringList files;
    for (const std::string& name : stage.widgets().names())
        if (const engine::Widget* w = stage.widgets().find(name))
            if (const QString f = widgetFile(w->kind()); !files.contains(f)) files << f;
    return files;
}

}  // namespace

ShellView::ShellView(engine::Stage& stage, Options options) : stage_(stage) {
    assets_ = std::make_unique<AssetStore>(options.assetsDir, options.imageSuffix);
    ui_ = std::make_unique<UiBridge>(stage, *assets_);
    // A screen the core has already built is decoded while the QML below loads.
    prefetch_ = std::make_unique<PicturePrefetch>();
    forEachNode(stage.root(), [this](const engine::Node& node) {
        if (node.kind() == engine::NodeKind::Image && !node.state().path.empty())
            prefetch_->start(assets_->file(node.state().path));
    });
    engine_ = std::make_unique<QQmlApplicationEngine>();
    engine_->addImageProvider(QStringLiteral("picture"), new PictureProvider(*prefetch_, false));
    engine_->addImageProvider(QStringLiteral("grey"), new PictureProvider(*prefetch_, true));
    QObject::connect(engine_.get(), &QQmlApplicationEngine::warnings, [this](const QList<QQmlError>& list) {
        for (const auto& e : list) loadErrors_ << e.toString();
    });
    QVariantMap init{{"contentW", stage.width()},
                     {"contentH", stage.height()},
                     {"ui", QVariant::fromValue(static_cast<QObject*>(ui_.get()))}};
    if (options.picker) init.insert(QStringLiteral("picker"), QVariant::fromValue(options.picker));
    if (options.routePicker)
        init.insert(QStringLiteral("routePicker"), QVariant::fromValue(options.routePicker));
    if (options.folderDialog)
        init.insert(QStringLiteral("folderDialog"), QVariant::fromValue(options.folderDialog));
    init.insert(QStringLiteral("markerSize"), options.touchMarkerSize);
    init.insert(QStringLiteral("markerColor"), options.touchMarkerColor);
    engine_->setInitialProperties(init);
    useLanguage(options.language);
    engine_->load(QUrl(QStringLiteral("qrc:/trelvo/qml/Main.qml")));
    if (engine_->rootObjects().isEmpty()) return;
    auto* window = qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    if (!window) return;
    const int w = options.windowWidth > 0 ? options.windowWidth : int(stage.width() * 2);
    const int h = options.windowHeight > 0 ? options.windowHeight : int(stage.height() * 2);
    window->resize(w, h);
    content_ = window->findChild<QQuickItem*>(QStringLiteral("content"));
    auto* nodes = window->findChild<QQuickItem*>(QStringLiteral("nodes"));
    auto* widgets = window->findChild<QQuickItem*>(QStringLiteral("widgets"));
    if (!content_ || !nodes || !widgets) return;
    window_ = window;
    ui_->setContent(content_);
    renderer_ =
        std::make_unique<QuickRenderer>(*engine_, QuickRenderer::Layers{nodes, widgets}, *ui_, *assets_);
    // The widgets' imports are the slow ones: they compile on the loader thread while the nodes'
    // items are made here. Compiling the nodes' files first keeps them from waiting behind those.
    renderer_->compile(nodeFilesOf(stage.root()));
    renderer_->preload(widgetFilesOf(stage));
    renderer_->setMirrored(isRightToLeft(options.language));
    tee_ = std::make_unique<Tee>(*renderer_, options.also);
    stage_.setObserver(tee_.get());
    // The pictures' own pixels for the core's hit test of the ones that ask for it (the menu ring).
    stage_.setOpaqueLookup([this](std::string_view path, double u, double v) -> std::optional<bool> {
        auto it = hitPictures_.find(std::string(path));
        if (it == hitPictures_.end())
            it = hitPictures_.emplace(std::string(path), QImage(assets_->file(std::string(path)))).first;
        const QImage& img = it->second;
        if (img.isNull()) return std::nullopt;
        const int x = std::clamp(int(u * img.width()), 0, img.width() - 1);
        const int y = std::clamp(int(v * img.height()), 0, img.height() - 1);
        return qAlpha(img.pixel(x, y)) > 96;
    });
    QObject::connect(
        window_, &QQuickWindow::frameSwapped, window_, [p = prefetch_.get()] { p->clear(); },
        Qt::SingleShotConnection);
}

ShellView::~ShellView() {
    if (stage_.observer() == tee_.get()) stage_.setObserver(nullptr);
    stage_.setOpaqueLookup(nullptr);
    // The scene graph deletes a picture's texture on the first frame after its picture was let go,
    // and the picture cache lets go only of pictures no item shows: the items go first, then the
    // cache, then one frame, or every texture still drawn would outlive the window (a leak at exit).
    renderer_.reset();
    if (window_) {
        window_->releaseResources();
        window_->grabWindow();
    }
    engine_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString ShellView::errors() const {
    QStringList all = loadErrors_;
    // There is no renderer when the constructor stopped early; the load errors are then all there
    // is to report.
    if (renderer_) all << renderer_->errors();
    return all.join('\n');
}

bool ShellView::centreOf(const QString& nodeName, double& x, double& y) const {
    const engine::Node* node = stage_.find(nodeName.toStdString());
    if (!node || !renderer_ || !content_) return false;
    QQuickItem* item = renderer_->item(node->id());
    if (!item) return false;
    // The middle is taken in the item's own coordinates and then mapped, so the scale and position
    // of its parents count: an 80 by 40 item maps its point (20 + 20, 20). On failure x and y keep
    // their old values.
    const QPointF p = item->mapToItem(content_, QPointF(item->width() / 2, item->height() / 2));
    x = p.x();
    y = p.y();
    return true;
}

void ShellView::useLanguage(std::string_view table) {
    useLanguageFont(table);
    engine_->rootContext()->setContextProperty(QStringLiteral("languageFont"), languageFontFamily(table));
    // The days of the week and the first day of a week in the date pickers.
    const QString locale = table.size() > 8
                               ? QString::fromUtf8(table.substr(8).data(), qsizetype(table.size() - 8))
                               : QStringLiteral("en_US");
    engine_->rootContext()->setContextProperty(QStringLiteral("languageLocale"), locale);
    const bool mirrored = isRightToLeft(table);
    engine_->rootContext()->setContextProperty(QStringLiteral("layoutMirrored"), mirrored);
    ui_->setMirrored(mirrored);
    if (renderer_) renderer_->setMirrored(mirrored);
}

QImage ShellView::grab() const {
    // Without a window the result is a null image.
    return window_ ? window_->grabWindow() : QImage();
}
