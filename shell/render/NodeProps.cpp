/*
 * Translates the core's node state into the property names and values that the Qt items take.
 * nodeProperties() writes what one changed property affects, while allNodeProperties() calls it
 * for the full set a node of a given kind needs. Some core properties share one output, such as
 * path and greyscale in a picture's URL, so either change rebuilds it from the whole state. LED
 * glyphs, sprite frames and picture URLs come from the asset store; nodeFile() and
 * durationProperty() supply the matching QML file and timing property.
 */
#include "NodeProps.h"

#include <QColor>
#include <QPointF>
#include <cmath>

#include "AssetStore.h"

using engine::Prop;

namespace {

// The channels are fractions from 0 to 1, not bytes.
QColor color(const engine::Color& c) {
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

void ledProperties(QVariantMap& out, const engine::NodeState& s, AssetStore& assets) {
    if (auto led = assets.ledText(s.font, s.text)) {
        out["sheet"] = led->sheet;
        out["glyphs"] = led->glyphs;
        out["ledW"] = led->width;
        out["ledH"] = led->height;
    } else {
        // Empty values are written rather than left out, so that glyphs from an earlier font or
        // text do not stay on the item.
        out["sheet"] = QUrl();
        out["glyphs"] = QVariantList();
        out["ledW"] = 0.0;
        out["ledH"] = 0.0;
    }
    // Sent in both cases, since without glyph data the text itself has to be drawn.
    out["text"] = q(s.text);
}

void spriteProperties(QVariantMap& out, const engine::NodeState& s, AssetStore& assets) {
    if (auto sp = assets.sprite(s.sheet, s.sequence)) {
        out["sheet"] = sp->sheet;
        out["frames"] = sp->frames;
        out["frameMs"] = sp->frameMs;
        out["loops"] = sp->loops;
    } else {
        // The same defaults as SpriteFrames, with no frames to show; they replace what an earlier
        // sheet left behind.
        out["sheet"] = QUrl();
        out["frames"] = QVariantList();
        out["frameMs"] = 100;
        out["loops"] = 0;
    }
}

// The unbroken runs of a polyline, each a list of points; an area's runs are closed down to the
// box's bottom so that a fill covers what lies under the line.
QVariantList polylineRuns(const engine::NodeState& s) {
    QVariantList runs;
    QVariantList run;
    // Ends the current run and empties it for the next. A run of fewer than two points makes no
    // line and is dropped.
    auto close = [&] {
        if (run.size() >= 2) {
            if (s.area) {
                // For a run (0,5), (10,8) in a box 50 high this adds (10,50), (0,50) and (0,5).
                // The last x must be read before the bottom points are added, as back() changes
                // with them.
                run.append(QPointF(run.back().toPointF().x(), s.height));
                run.append(QPointF(run.front().toPointF().x(), s.height));
                run.append(run.front());
            }
            // Wrapped in a QVariant so that the run goes in as one element; appending the list
            // itself would join its points to the outer list.
            runs.append(QVariant(run));
        }
        run.clear();
    };
    if (s.points) {
        for (const auto& p : *s.points) {
            // A NaN in either coordinate is a gap: (0,5), (10,8), NaN, (20,3) gives one run of two
            // points, and the lone last point is not drawn.
            if (std::isnan(p.x) || std::isnan(p.y)) {
                close();
                continue;
            }
            run.append(QPointF(p.x, p.y));
        }
    }
    // The last run has no gap after it to end it. Without points this adds nothing and the result
    // is an empty list.
    close();
    return runs;
}

}  // namespace

QString durationProperty(Prop prop) {
    switch (prop) {
        case Prop::X:
            return QStringLiteral("xMs");
        case Prop::Y:
            return QStringLiteral("yMs");
        // Both scales share one duration, so a time set for one holds for the other too.
        case Prop::ScaleX:
        case Prop::ScaleY:
            return QStringLiteral("scaleMs");
        case Prop::Rotation:
            return QStringLiteral("rotMs");
        case Prop::Alpha:
            return QStringLiteral("alphaMs");
        default:
            // An empty name means that the property has no duration and changes at once.
            return {};
    }
}

void nodeProperties(QVariantMap& out, const engine::NodeState& s, Prop prop, AssetStore& assets) {
    using K = engine::NodeKind;
    switch (prop) {
        case Prop::Name:
            out["objectName"] = q(s.name);
            break;
        case Prop::X:
            out["nodeX"] = s.x;
            break;
        case Prop::Y:
            out["nodeY"] = s.y;
            break;
        case Prop::AnchorX:
            out["anchorX"] = s.anchorX;
            break;
        case Prop::AnchorY:
            out["anchorY"] = s.anchorY;
            break;
        case Prop::ScaleX:
            out["scaleX"] = s.scaleX;
            break;
        case Prop::ScaleY:
            out["scaleY"] = s.scaleY;
            break;
        case Prop::Rotation:
            out["rot"] = s.rotation;
            break;
        case Prop::Alpha:
            out["alpha"] = s.alpha;
            break;
        case Prop::Visible:
            out["shown"] = s.visible;
            break;
        case Prop::Greyscale:
            // The grey flag is part of the picture's URL, so a change of it gives a new source.
            // Other kinds have no such source and get nothing.
            if (s.kind == K::Image) out["source"] = assets.image(s.path, s.greyscale);
            break;
        case Prop::Fill:
            out["fill"] = color(s.fill);
            break;
        case Prop::Width:
            out["boxW"] = s.width;
            break;
        case Prop::Height:
            out["boxH"] = s.height;
            break;
        case Prop::Radius:
            out["radius"] = s.radius;
            break;
        case Prop::Text:
        case Prop::Font:
            // An LED text's glyphs depend on both font and text, so a change of either looks them
            // up again. Other texts take the two as plain values.
            if (s.kind == K::LedText) {
                ledProperties(out, s, assets);
            } else {
                out["text"] = q(s.text);
                out["fontFamily"] = q(s.font);
            }
            break;
        case Prop::FontSize:
            out["fontSize"] = s.fontSize;
            break;
        case Prop::Bold:
            out["bold"] = s.bold;
            break;
        case Prop::Align:
            // QML receives the enumerator's number, so the order of the enum's values matters to
            // the QML side.
            out["align"] = int(s.align);
            break;
        case Prop::Path:
            out["source"] = assets.image(s.path, s.greyscale);
            break;
        case Prop::Sheet:
        case Prop::Sequence:
            spriteProperties(out, s, assets);
            break;
        case Prop::Frame:
            out["frame"] = int(s.frame);
            break;
        case Prop::Playing:
            out["playing"] = s.playing;
            break;
        case Prop::Room:
            // The renderer adds the screen's own limit (QuickRenderer::fitText).
            break;
        case Prop::Points:
        case Prop::Area:
            // Area and points go out together because the area flag changes the runs themselves,
            // by closing them to the bottom.
            out["area"] = s.area;
            out["runs"] = polylineRuns(s);
            break;
        case Prop::LineWidth:
            out["lineWidth"] = s.lineWidth;
            break;
        case Prop::Unmirrored:
            // The renderer's own (QuickRenderer::placeUpright).
            break;
    }
}

QVariantMap allNodeProperties(const engine::NodeState& s, AssetStore& assets) {
    using K = engine::NodeKind;
    QVariantMap out;
    // These apply to every kind, groups included; the switch below adds what depends on the kind.
    for (Prop p : {Prop::Name, Prop::X, Prop::Y, Prop::AnchorX, Prop::AnchorY, Prop::ScaleX, Prop::ScaleY,
                   Prop::Rotation, Prop::Alpha, Prop::Visible})
        nodeProperties(out, s, p, assets);
    auto add = [&](std::initializer_list<Prop> props) {
        for (Prop p : props) nodeProperties(out, s, p, assets);
    };
    switch (s.kind) {
        case K::Group:
            break;
        case K::Image:
            // Greyscale alone is enough for the source, since its case builds the URL from path
            // and flag; adding Path would look it up twice.
            add({Prop::Width, Prop::Height, Prop::Greyscale});
            break;
        case K::Text:
            // Text also writes the font family, so Font is not listed.
            add({Prop::Width, Prop::Height, Prop::Text, Prop::FontSize, Prop::Bold, Prop::Align, Prop::Fill});
            break;
        case K::Rect:
            add({Prop::Width, Prop::Height, Prop::Fill});
            break;
        case K::Circle:
            // A circle is sized by its radius and gets no box.
            add({Prop::Radius, Prop::Fill});
            break;
        case K::LedText:
            add({Prop::Width, Prop::Height, Prop::Text, Prop::Fill});
            break;
        case K::Sprite:
            // Sequence brings sheet, frames and timing in one go, so Sheet is not listed.
            add({Prop::Width, Prop::Height, Prop::Sequence, Prop::Frame, Prop::Playing});
            break;
        case K::Polyline:
            // Points also carries the area flag.
            add({Prop::Width, Prop::Height, Prop::Fill, Prop::Points, Prop::LineWidth});
            break;
    }
    return out;
}

QString nodeFile(engine::NodeKind kind) {
    using K = engine::NodeKind;
    switch (kind) {
        case K::Group:
        case K::Image:
        case K::LedText:
            return {};  // C++ items (NodeItem.h, LedTextItem.h)
        case K::Text:
            return QStringLiteral("TextNode.qml");
        case K::Rect:
            return QStringLiteral("RectNode.qml");
        case K::Circle:
            return QStringLiteral("CircleNode.qml");
        case K::Sprite:
            return QStringLiteral("SpriteNode.qml");
        case K::Polyline:
            return QStringLiteral("PolylineNode.qml");
    }
    // Reached only by a value outside the enum; the caller gets the same empty name as for the C++
    // items.
    return {};
}
