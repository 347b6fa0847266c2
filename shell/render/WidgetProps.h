#pragma once
// A widget's properties as its QML item reads them.

#include <QString>
#include <QVariantMap>
#include <optional>

#include "engine/Render.h"

QVariantMap widgetProperties(const engine::WidgetState& w);
// The widget's own display group (lists, scroll areas).
std::optional<engine::NodeId> widgetContent(const engine::WidgetState& w);
// The QML file of a kind, e.g. "ButtonWidget.qml".
QString widgetFile(engine::WidgetKind kind);
