#include "DrawnCheck.h"

#include <QColor>
#include <QQuickItem>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "NodeItem.h"

namespace {

bool isWidget(QQuickItem* item) {
    return item->property("props").isValid() && item->property("name").typeId() == QMetaType::QString;
}

// The display node an item draws (a text node's item holds its text).
QQuickItem* nodeOf(QQuickItem* item) {
    for (QQuickItem* i = item; i; i = i->parentItem())
        if (!i->objectName().isEmpty()) return i;
    return item;
}

QString nameOf(QQuickItem* item) {
    for (QQuickItem* i = item; i; i = i->parentItem()) {
        if (!i->objectName().isEmpty()) return i->objectName();
        if (isWidget(i)) return QStringLiteral("widget ") + i->property("name").toString();
    }
    return QStringLiteral("?");
}

struct Walker {
    QQuickItem* content;
    std::vector<Paint>& out;

    Paint at(QQuickItem* item, double opacity, const QRectF& clip, QQuickItem* widget) const {
        Paint p;
        p.item = item;
        p.widget = widget;
        p.clip = clip;
        p.opacity = opacity;
        p.box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        p.who = nameOf(item);
        return p;
    }

    void self(QQuickItem* item, double opacity, const QRectF& clip, QQuickItem* widget) {
        Paint p = at(item, opacity, clip, widget);
        if (item->inherits("QQuickText") || item->inherits("QQuickTextInput")) {
            p.kind = Paint::Text;
            p.text = item->property("text").toString();
            if (p.text.trimmed().isEmpty()) return;
            // The ink's line, as the text rules take it.
            QRectF r = item->boundingRect();
            if (item->property("lineCount").toInt() <= 1)
                r.adjust(0, r.height() * 0.12, 0, -r.height() * 0.12);
            p.box = item->mapRectToItem(content, r);
        } else if (item->inherits("QQuickRectangle")) {
            p.kind = Paint::Fill;
            p.alpha = item->property("color").value<QColor>().alphaF() * opacity;
            if (p.alpha < 0.02) return;
        } else if (item->inherits("PictureItem") || item->inherits("QQuickImage") ||
                   item->inherits("QQuickBorderImage")) {
            p.kind = Paint::Picture;
        } else {
            return;
        }
        if (!p.seen().isEmpty()) out.push_back(p);
    }

    void walk(QQuickItem* item, double opacity, QRectF clip, QQuickItem* widget) {
        if (!item->isVisible()) return;
        opacity *= item->opacity();
        if (opacity < 0.02) return;
        if (isWidget(item)) widget = item;
        if (item->clip()) clip &= item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        if (clip.isEmpty()) return;
        if (item->inherits("NodeItem") && item->property("glyphs").isValid()) {
            Paint p = at(item, opacity, clip, widget);
            p.kind = Paint::Led;
            p.text = item->property("text").toString();
            if (!p.text.trimmed().isEmpty() && !p.seen().isEmpty()) out.push_back(p);
            return;
        }
        // As the scene graph paints: children below zero first, then the item, then the rest.
        QList<QQuickItem*> children = item->childItems();
        std::stable_sort(children.begin(), children.end(),
                         [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
        auto c = children.begin();
        for (; c != children.end() && (*c)->z() < 0; ++c) walk(*c, opacity, clip, widget);
        self(item, opacity, clip, widget);
        for (; c != children.end(); ++c) walk(*c, opacity, clip, widget);
    }
};

double area(const QRectF& r) {
    return r.isEmpty() ? 0 : r.width() * r.height();
}

QString describe(const Paint& p) {
    if (p.kind == Paint::Text || p.kind == Paint::Led)
        return QStringLiteral("'%1' (\"%2\")").arg(p.who, p.text.left(40));
    const QRectF r = p.seen();
    return QStringLiteral("'%1' (%2 %3x%4 at %5,%6)")
        .arg(p.who, p.kind == Paint::Picture ? QStringLiteral("a picture") : QStringLiteral("a box"))
        .arg(r.width(), 0, 'f', 0)
        .arg(r.height(), 0, 'f', 0)
        .arg(r.left(), 0, 'f', 0)
        .arg(r.top(), 0, 'f', 0);
}

// Whether a paint shows more than faintly at a point: a picture by its pixel there, anything else
// inside its box.
bool drawsAt(const Paint& p, QPointF at, QQuickItem* content) {
    auto* pic = qobject_cast<PictureItem*>(p.item);
    if (!pic || pic->picture().isNull() || pic->width() <= 0 || pic->height() <= 0) return true;
    const QImage& img = pic->picture();
    const QPointF local = pic->mapFromItem(content, at);
    const int px = int(local.x() / pic->width() * img.width());
    const int py = int(local.y() / pic->height() * img.height());
    if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) return false;
    return qAlpha(img.pixel(px, py)) / 255.0 * p.opacity > 0.35;
}

// The share of area that a picture's opaque pixels (or any other paint's box) cover; with under,
// the share of what under draws there.
double coverage(const Paint& p, const QRectF& area, QQuickItem* content, const Paint* under = nullptr) {
    if (!under && !qobject_cast<PictureItem*>(p.item)) return 1;
    int covered = 0, samples = 0;
    for (double y = area.top() + 0.5; y < area.bottom(); y += 1) {
        for (double x = area.left() + 0.5; x < area.right(); x += 1) {
            if (under && !drawsAt(*under, QPointF(x, y), content)) continue;
            ++samples;
            if (drawsAt(p, QPointF(x, y), content)) ++covered;
        }
    }
    return samples ? double(covered) / samples : 0;
}

// The part of a node's picture that is drawn (its more than faintly shown pixels), in content
// coordinates; its box where the pixels are not known.
QRectF drawnPart(const Paint& p, QQuickItem* content) {
    auto* pic = qobject_cast<PictureItem*>(p.item);
    if (!pic || pic->picture().isNull() || pic->width() <= 0 || pic->height() <= 0) return p.box;
    const QImage& img = pic->picture();
    // The same pictures come back look after look (a backdrop, a track): their drawn parts are
    // read once, for each opacity they are drawn with.
    static std::map<std::pair<qint64, int>, QRect> known;
    // More than faintly shown: alpha / 255 * opacity > 0.35.
    const int cut = int(std::min(255.0, std::floor(0.35 * 255 / std::max(p.opacity, 1e-6))));
    auto [it, fresh] = known.try_emplace({img.cacheKey(), cut});
    if (fresh) {
        const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
        int left = argb.width(), top = argb.height(), right = -1, bottom = -1;
        for (int y = 0; y < argb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(line[x]) > cut) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        }
        if (right >= 0) it->second = QRect(left, top, right - left + 1, bottom - top + 1);
    }
    const QRect part = it->second;
    if (part.isEmpty()) return {};
    const double sx = pic->width() / img.width(), sy = pic->height() / img.height();
    return pic->mapRectToItem(
        content, QRectF(part.left() * sx, part.top() * sy, part.width() * sx, part.height() * sy));
}

bool solid(const Paint& p) {
    return p.kind == Paint::Picture || (p.kind == Paint::Fill && p.alpha >= 0.3);
}

// The box a fill is the panel of: the item it fills (a control's background, a widget's face), or
// the fill itself.
QQuickItem* scopeOf(const Paint& fill) {
    QQuickItem* parent = fill.item->parentItem();
    if (!parent) return fill.item;
    const QRectF own =
        fill.item->mapRectToItem(parent, QRectF(0, 0, fill.item->width(), fill.item->height()));
    const QRectF whole(0, 0, parent->width(), parent->height());
    const bool fills = std::abs(own.left() - whole.left()) <= 1 && std::abs(own.top() - whole.top()) <= 1 &&
                       std::abs(own.right() - whole.right()) <= 1 &&
                       std::abs(own.bottom() - whole.bottom()) <= 1;
    return fills ? parent : fill.item;
}

// Lists and rows lay out their children when polished, which no drawing does here.
void polish(QQuickItem* item) {
    item->ensurePolished();
    for (QQuickItem* child : item->childItems()) polish(child);
}

}  // namespace

std::vector<Paint> DrawnCheck::collect(QQuickItem* content) const {
    polish(content);
    std::vector<Paint> out;
    Walker w{content, out};
    w.walk(content, 1, QRectF(0, 0, content->width(), content->height()), nullptr);
    return out;
}

QStringList DrawnCheck::faults(QQuickItem* content) const {
    return faults(collect(content), content);
}

QStringList DrawnCheck::faults(const std::vector<Paint>& paint, QQuickItem* content) const {
    QStringList out;
    std::vector<std::optional<QRectF>> drawnParts(paint.size());
    const QRectF whole(QPointF(0, 0), content->size());
    // A dimmed background: a translucent shade over (nearly) the whole content. What was drawn
    // before it is behind the question or list drawn on it.
    auto isShade = [&](const Paint& p) {
        return p.kind == Paint::Fill && p.alpha < 0.97 && area(p.seen()) >= 0.95 * area(whole);
    };
    std::vector<std::size_t> nextShade(paint.size() + 1, paint.size());
    for (std::size_t i = paint.size(); i-- > 0;) nextShade[i] = isShade(paint[i]) ? i : nextShade[i + 1];
    // Where the play of what is drawn before i begins: after the last shade before it.
    auto nextShadeBefore = [&](std::size_t i) {
        std::size_t from = 0;
        for (std::size_t k = 0; k < i; ++k)
            if (isShade(paint[k])) from = k + 1;
        return from;
    };

    QStringList pairs;  // widgets found under others, told once
    for (std::size_t i = 0; i < paint.size(); ++i) {
        const Paint& a = paint[i];
        // Hidden under what is drawn after it, up to the next shade.
        if (a.kind == Paint::Text || a.kind == Paint::Led) {
            const QRectF seen = a.seen();
            for (std::size_t j = i + 1; j < nextShade[i + 1]; ++j) {
                const Paint& b = paint[j];
                if (!solid(b)) continue;
                const QRectF both = seen & b.seen();
                if (both.width() <= 1 || both.height() <= 1) continue;
                const double share = coverage(b, both, content) * area(both) / area(seen);
                if (share < 0.02) continue;
                // Wholly behind a panel larger than the text: not seen at all, whatever comes later.
                if (share > 0.98 && area(b.seen()) >= 3 * area(seen)) break;
                out << QStringLiteral("%1 is hidden (%2 %) under %3 drawn after it")
                           .arg(describe(a))
                           .arg(int(share * 100 + 0.5))
                           .arg(describe(b));
            }
        }
        // On a picture drawn before it: partly (over its edge), or wholly when the picture is not of
        // the text's own group (a chart under the readouts). Backdrops (a third of the screen or
        // more, or a bar across it) and lines thinner than the text are not judged.
        if (a.kind == Paint::Text || a.kind == Paint::Led) {
            const QRectF seen = a.seen();
            for (std::size_t j = nextShadeBefore(i); j < i; ++j) {
                const Paint& b = paint[j];
                if (b.kind != Paint::Picture || b.widget) continue;
                // A picture's drawn part is read from its pixels once a look, not once a text.
                if (!drawnParts[j]) drawnParts[j] = drawnPart(b, content);
                const QRectF drawn = *drawnParts[j] & b.clip;
                const bool backdrop = area(drawn) >= area(whole) / 3 || drawn.width() >= whole.width() - 1;
                if (backdrop || drawn.width() < seen.width() || drawn.height() < seen.height()) continue;
                const double on = area(seen & drawn) / area(seen);
                if (on > 0.08 && on < 0.92)
                    out << QStringLiteral("%1 runs over the edge of %2 drawn under it (%3 % on it)")
                               .arg(describe(a), describe(b))
                               .arg(int(on * 100 + 0.5));
                // Wholly on a picture of another layer (a chart under the readouts), not its own.
                QQuickItem* const textNode = nodeOf(a.item);
                const bool own =
                    textNode->parentItem() == nodeOf(b.item)->parentItem() || b.item->isAncestorOf(a.item);
                if (on >= 0.92 && !own)
                    out << QStringLiteral("%1 lies on %2, a picture of another layer")
                               .arg(describe(a), describe(b));
            }
        }
        // A picture's middle, where an icon draws what it stands for, is not covered by a picture
        // drawn after it (a card of the menu's ring in front of another's icon). Backdrops are
        // drawn to be covered, panels are meant to lie over what they cover, what is drawn on a
        // picture is part of it, and the points of a chart overlap one another.
        if (a.kind == Paint::Picture && !a.widget) {
            if (!drawnParts[i]) drawnParts[i] = drawnPart(a, content);
            const QRectF drawn = *drawnParts[i] & a.clip;
            const bool backdrop = area(drawn) >= area(whole) / 3 || drawn.width() >= whole.width() - 1;
            const QRectF middle = drawn.adjusted(drawn.width() / 5, drawn.height() / 5, -drawn.width() / 5,
                                                 -drawn.height() / 5);
            std::optional<double> inMiddle;  // a's drawn points in its middle, sampled once
            for (std::size_t j = i + 1; j < nextShade[i + 1] && !backdrop && !middle.isEmpty(); ++j) {
                const Paint& b = paint[j];
                if (b.kind != Paint::Picture || b.who == a.who || a.item->isAncestorOf(b.item)) continue;
                const QRectF both = middle & b.seen();
                if (both.width() <= 1 || both.height() <= 1 || drawn.contains(b.seen())) continue;
                if (!inMiddle) inMiddle = coverage(a, middle, content) * area(middle);
                const double share = coverage(b, both, content, &a) * coverage(a, both, content) *
                                     area(both) / std::max(*inMiddle, 1.0);
                if (share < 0.02) continue;
                // Wholly behind a larger picture: not seen at all, whatever comes later.
                if (b.seen().contains(drawn) && coverage(b, drawn, content, &a) > 0.98) break;
                out << QStringLiteral("the middle of %1 is covered (%2 %) by %3 drawn after it")
                           .arg(describe(a))
                           .arg(int(share * 100 + 0.5))
                           .arg(describe(b));
            }
        }
        // A widget's parts stay in the content area (inside a list they are its to clip).
        if (a.widget && a.clip == whole && !whole.adjusted(-0.5, -0.5, 0.5, 0.5).contains(a.box))
            out << QStringLiteral("%1 of 'widget %2' leaves the content area (%3,%4 to %5,%6)")
                       .arg(describe(a), a.widget->property("name").toString())
                       .arg(a.box.left(), 0, 'f', 1)
                       .arg(a.box.top(), 0, 'f', 1)
                       .arg(a.box.right(), 0, 'f', 1)
                       .arg(a.box.bottom(), 0, 'f', 1);
        if (a.kind != Paint::Fill || a.alpha < 0.45 || isShade(a)) continue;
        // Another widget's panel over a widget: the one beneath cannot be used (a picker under a list).
        if (a.widget) {
            for (std::size_t j = nextShadeBefore(i); j < i; ++j) {
                const Paint& e = paint[j];
                if (!e.widget || e.widget == a.widget || e.widget->isAncestorOf(a.item) ||
                    e.kind == Paint::Fill)
                    continue;
                const QRectF both = e.seen() & a.seen();
                const QString pair = e.widget->property("name").toString() + QLatin1Char('/') +
                                     a.widget->property("name").toString();
                if (area(both) < 0.3 * area(e.seen()) || pairs.contains(pair)) continue;
                pairs << pair;
                out << QStringLiteral("'widget %1' lies under %2, drawn after it")
                           .arg(e.widget->property("name").toString(), describe(a));
            }
        }
        // What is drawn on a panel stays on it.
        QQuickItem* scope = scopeOf(a);
        const QRectF panel = a.seen().adjusted(-1, -1, 1, 1);
        for (std::size_t j = i + 1; j < paint.size(); ++j) {
            const Paint& d = paint[j];
            if (!scope->isAncestorOf(d.item) || panel.contains(d.seen())) continue;
            out << QStringLiteral("%1 goes beyond its panel %2 (%3 past its edge)")
                       .arg(describe(d), describe(a))
                       .arg(std::max({panel.left() - d.seen().left(), d.seen().right() - panel.right(),
                                      panel.top() - d.seen().top(), d.seen().bottom() - panel.bottom()}),
                            0, 'f', 1);
        }
        // A panel hides what it lies over, unless it is a shade.
        if (a.alpha >= 0.97 || area(a.seen()) < 1600) continue;
        for (std::size_t j = 0; j < i; ++j) {
            const Paint& e = paint[j];
            if (nextShade[j + 1] < i || e.item->isAncestorOf(a.item) || e.item == scope) continue;
            if (e.kind == Paint::Fill && e.alpha < 0.45) continue;
            const QRectF both = e.seen() & a.seen();
            if (both.width() < 4 || both.height() < 4) continue;
            out << QStringLiteral("%1 shows through the panel %2 (%3 % opaque)")
                       .arg(describe(e), describe(a))
                       .arg(int(a.alpha * 100 + 0.5));
        }
    }
    return out;
}
