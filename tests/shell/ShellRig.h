#pragma once
// A stage shown in a real (offscreen) window through the shell's renderer, on virtual time.

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <memory>

#include "QuickRenderer.h"
#include "ShellView.h"
#include "engine/Loop.h"
#include "engine/Stage.h"
#include "engine/Widgets.h"

struct ShellRig {
    // first: what the core builds before the window exists (the window replays it).
    explicit ShellRig(int windowWidth = 1024, int windowHeight = 640, std::string suffix = "",
                      const std::function<void(engine::Stage&)>& first = {}) {
        stage.setImageSizes([](std::string_view path) -> std::optional<engine::Size> {
            if (path == "images/a.png") return engine::Size{40, 20};
            if (path == "bg.jpg") return engine::Size{512, 320};
            return std::nullopt;
        });
        if (first) first(stage);
        view = std::make_unique<ShellView>(
            stage, ShellView::Options{TRELVO_BINARY_DIR "/assets", std::move(suffix), nullptr, windowWidth,
                                      windowHeight});
        if (view->ok()) {
            view->window()->show();
            (void)QTest::qWaitForWindowExposed(view->window());
        }
    }
    ~ShellRig() { view.reset(); }

    QQuickItem* item(const engine::Node& node) const { return view->renderer().item(node.id()); }
    QQuickItem* widget(const std::string& name) const { return view->renderer().widget(name); }
    // The item's own box in content coordinates.
    QRectF contentRect(QQuickItem* item) const {
        return item->mapRectToItem(view->content(), QRectF(0, 0, item->width(), item->height()));
    }
    QPointF contentPoint(QQuickItem* item, QPointF local) const {
        return item->mapToItem(view->content(), local);
    }
    // Where a content point lies in the window.
    QPoint windowPoint(double x, double y) const {
        return view->content()->mapToScene(QPointF(x, y)).toPoint();
    }
    // Items removed by the core are deleted once the event loop gets to them.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    engine::VirtualLoop loop;
    engine::Stage stage{loop, 512, 320};
    std::unique_ptr<ShellView> view;
};
