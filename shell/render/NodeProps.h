#pragma once
// How a node's properties become the properties of its QML item: which item properties a model
// property drives, and their values (pictures resolved to files of the display's variant).

#include <QString>
#include <QVariantMap>
#include <vector>

#include "engine/Node.h"

class AssetStore;

// The item property that animates a timed change of prop, or empty.
QString durationProperty(engine::Prop prop);
// The item properties prop drives, with their values for state s.
void nodeProperties(QVariantMap& out, const engine::NodeState& s, engine::Prop prop, AssetStore& assets);
// All of them, for a new item.
QVariantMap allNodeProperties(const engine::NodeState& s, AssetStore& assets);
// The QML file of a kind, e.g. "TextNode.qml"; empty for the kinds made in C++.
QString nodeFile(engine::NodeKind kind);
