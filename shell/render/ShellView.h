#pragma once
// The window that shows a stage: loads the main QML, builds the renderer on its layers and makes
// it the stage's observer (a tree the stage already holds is replayed, its pictures decoded ahead). The same
// view serves the app and the tests.

#include <QColor>
#include <QImage>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/Render.h"

class QObject;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class AssetStore;
class PicturePrefetch;
class QuickRenderer;
class UiBridge;
namespace engine {
class Stage;
}  // namespace engine

class ShellView {
  public:
    struct Options {
        QString assetsDir;
        std::string imageSuffix;
        QObject* picker = nullptr;              // the device picker, when there is one
        int windowWidth = 0, windowHeight = 0;  // 0: twice the content area
        // Another observer that also gets the change stream (the script runner's dump).
        engine::RenderObserver* also = nullptr;
        // The marker shown where the screen is touched: its size in screen pixels and its colour;
        // no marker when the size is 0.
        double touchMarkerSize = 0;
        QColor touchMarkerColor;
        std::string language;             // the string table in use: its language picks the texts' face
        QObject* routePicker = nullptr;   // the route map, when there is one
        QObject* folderDialog = nullptr;  // the folder dialog of the exports, when there is one
    };
    ShellView(engine::Stage& stage, Options options);
    ~ShellView();

    bool ok() const { return window_ != nullptr; }
    QString errors() const;
    QQuickWindow* window() const { return window_; }
    QQuickItem* content() const { return content_; }
    QuickRenderer& renderer() { return *renderer_; }
    UiBridge& ui() { return *ui_; }
    AssetStore& assets() { return *assets_; }
    // The content point at the centre of a node's item, in content coordinates.
    bool centreOf(const QString& nodeName, double& x, double& y) const;
    QImage grab() const;
    // Texts built from now on are drawn in the face of this string table's language (Fonts.h).
    void useLanguage(std::string_view table);

  private:
    class Tee;

    engine::Stage& stage_;
    std::unique_ptr<AssetStore> assets_;
    std::unique_ptr<PicturePrefetch> prefetch_;  // outlives the engine, whose providers use it
    std::unique_ptr<UiBridge> ui_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<QuickRenderer> renderer_;
    std::unique_ptr<Tee> tee_;
    QQuickWindow* window_ = nullptr;
    QQuickItem* content_ = nullptr;
    QStringList loadErrors_;
    std::unordered_map<std::string, QImage> hitPictures_;  // by path, for the core's hit test
};
