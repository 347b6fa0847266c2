/*
 * Translates a widget's engine state into what its QML item needs: a property map, the id of its
 * content group and the name of its QML file.
 */
#include "WidgetProps.h"

#include <QStringList>

namespace {

QVariant toVariant(const engine::WidgetValue& v) {
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    if (const double* d = std::get_if<double>(&v)) return *d;
    if (const std::string* s = std::get_if<std::string>(&v)) return QString::fromStdString(*s);
    QStringList list;
    // Only a list of strings is left at this point; std::get would throw for another type.
    for (const auto& s : std::get<std::vector<std::string>>(v)) list << QString::fromStdString(s);
    return list;
}

}  // namespace

QVariantMap widgetProperties(const engine::WidgetState& w) {
    QVariantMap out;
    for (const auto& [key, value] : w.props) out.insert(QString::fromStdString(key), toVariant(value));
    if (!out.contains(QStringLiteral("scale"))) out.insert(QStringLiteral("scale"), 1.0);
    // Inserted last, so it replaces a property of the same name.
    out.insert(QStringLiteral("kind"), QString::fromLatin1(engine::widgetKindName(w.kind)));
    return out;
}

std::optional<engine::NodeId> widgetContent(const engine::WidgetState& w) {
    const auto it = w.props.find("content");
    if (it == w.props.end()) return std::nullopt;
    const double* d = std::get_if<double>(&it->second);
    // The id travels as a number, so 12.0 becomes node 12; zero, a negative number or another type
    // means no content group.
    if (!d || *d <= 0) return std::nullopt;
    return engine::NodeId(*d);
}

QString widgetFile(engine::WidgetKind kind) {
    return QString::fromLatin1(engine::widgetKindName(kind)) + QStringLiteral("Widget.qml");
}
