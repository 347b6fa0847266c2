/*
 * Flattens the visible item tree under a content item into a list of drawn things, then judges
 * each text and LED value against the screen edges, the fonts and whatever comes later in that
 * list. The list's order carries the meaning: a later index is taken as painted on top, so
 * reordering or filtering entries changes the verdicts. Entries keep raw item pointers that the
 * checks read again, so the items must outlive the list. Rectangles and clips are in content
 * coordinates throughout.
 */
#include "LayoutCheck.h"

#include <QColor>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QQuickItem>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>

#include "NodeItem.h"

namespace {

// The name a user would look for: the display node's, or the widget's.
QString nameOf(QQuickItem* item) {
    for (QQuickItem* i = item; i; i = i->parentItem()) {
        if (!i->objectName().isEmpty()) return i->objectName();
        const QVariant widget = i->property("name");
        if (widget.typeId() == QMetaType::QString && !widget.toString().isEmpty())
            return QStringLiteral("widget ") + widget.toString();
    }
    return QStringLiteral("?");
}

// A panel dark enough to set what it lies over apart from what is drawn on it.
bool isCover(QQuickItem* item, double opacity) {
    // Matched by class name, so subclasses count too. A colour alpha of 0.88 under an opacity of
    // 0.5 gives 0.44 and is no cover.
    if (!item->inherits("QQuickRectangle")) return false;
    return item->property("color").value<QColor>().alphaF() * opacity >= 0.45;
}

// The line a one-line text's ink takes: its advance across, and its line box less the leading
// and the space above accents, which touch nothing.
QRectF inkRect(QQuickItem* item) {
    QRectF r = item->boundingRect();
    // A one-line text 20 high loses 2.4 at top and bottom, leaving 15.2. An item without a
    // lineCount property reads as 0 and is treated as one line.
    if (item->property("lineCount").toInt() <= 1) r.adjust(0, r.height() * 0.12, 0, -r.height() * 0.12);
    return r;
}

struct Walker {
    QQuickItem* content;
    std::vector<Drawn>& out;

    // Opacity and clip are passed by value, so each branch narrows its own copy and siblings are
    // unaffected. An item is recorded before its children, which puts a panel ahead of the texts
    // it carries.
    void walk(QQuickItem* item, double opacity, QRectF clip) {
        if (!item->isVisible()) return;
        opacity *= item->opacity();
        if (opacity < 0.02) return;
        const QRectF box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        if (item->clip()) clip &= box;
        if (clip.isEmpty()) return;
        Drawn d;
        d.item = item;
        d.clip = clip;
        d.opacity = opacity;
        // No return here: the panel's children must still be walked, and they land after it in the
        // list, where the panel can set them apart from what lies beneath.
        if (isCover(item, opacity)) {
            d.kind = Drawn::Cover;
            d.rect = box & clip;
            d.who = nameOf(item);
            out.push_back(d);
        }
        if (item->inherits("NodeItem") && item->property("glyphs").isValid()) {
            // An LED readout: its glyphs are its text, not pictures over it.
            d.kind = Drawn::Led;
            d.text = item->property("text").toString();
            d.rect = box;
            d.who = nameOf(item);
            if (!d.text.trimmed().isEmpty()) out.push_back(d);
            return;
        }
        if (item->inherits("QQuickText") || item->inherits("QQuickTextInput")) {
            d.text = item->property("text").toString();
            d.font = item->property("font").value<QFont>();
            d.rect = item->mapRectToItem(content, inkRect(item));
            d.who = nameOf(item);
            if (!d.text.trimmed().isEmpty()) out.push_back(d);
        } else if (item->inherits("PictureItem") || item->inherits("QQuickImage") ||
                   item->inherits("QQuickBorderImage")) {
            d.kind = Drawn::Picture;
            d.rect = box;
            d.who = nameOf(item);
            out.push_back(d);
        }
        QList<QQuickItem*> children = item->childItems();
        // The sort has to be stable: siblings with equal z are painted in child order, and that
        // order must survive.
        std::stable_sort(children.begin(), children.end(),
                         [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
        for (QQuickItem* c : children) walk(c, opacity, clip);
    }
};

QString describe(const Drawn& d) {
    return QStringLiteral("'%1' (\"%2\")").arg(d.who, d.text.left(40));
}

// How much of area a picture really covers: its pixels that are more than faintly opaque.
double coveredShare(const Drawn& picture, const QRectF& area, QQuickItem* content) {
    // Samples the area at one-unit steps and maps each point back into the item, so scaling and
    // mirroring are accounted for. Without an image to read, the picture counts as fully covering.
    auto* pic = qobject_cast<PictureItem*>(picture.item);
    if (!pic || pic->picture().isNull()) return 1;  // the widgets' pictures are solid
    const QImage& img = pic->picture();
    int covered = 0, samples = 0;
    for (double y = area.top() + 0.5; y < area.bottom(); y += 1) {
        for (double x = area.left() + 0.5; x < area.right(); x += 1) {
            const QPointF local = pic->mapFromItem(content, QPointF(x, y));
            if (pic->width() <= 0 || pic->height() <= 0) continue;
            // Scales item units to image pixels: local x 5.5 in an item 20 wide with an image 40
            // wide reads column 11.
            const int px = int(local.x() / pic->width() * img.width());
            const int py = int(local.y() / pic->height() * img.height());
            // Counted before the bounds test, so a point outside the image lowers the share as an
            // uncovered one.
            ++samples;
            if (px < 0 || py < 0 || px >= img.width() || py >= img.height()) continue;
            // A pixel alpha of 128 in a picture drawn at opacity 0.5 comes to about 0.25 and does
            // not cover.
            if (qAlpha(img.pixel(px, py)) / 255.0 * picture.opacity > 0.35) ++covered;
        }
    }
    return samples ? double(covered) / samples : 0;
}

// Kana and Hangul lie outside these ranges, so a text of those alone does not set off the region
// rule in glyphFaults.
bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

}  // namespace

namespace {
// The window is never drawn here, so items that lay out their children when polished (lists,
// rows, columns) are asked to now; a polish may make new items, which are polished in turn.
void polish(QQuickItem* item) {
    // Must come before childItems() is read, so that children made by this polish are visited as
    // well.
    item->ensurePolished();
    for (QQuickItem* child : item->childItems()) polish(child);
}
}  // namespace

std::vector<Drawn> LayoutCheck::collect(QQuickItem* content) const {
    polish(content);
    std::vector<Drawn> out;
    Walker w{content, out};
    // The starting clip is the whole content rectangle; faults() compares against it to tell
    // whether an ancestor has narrowed an item's clip.
    w.walk(content, 1, QRectF(0, 0, content->width(), content->height()));
    return out;
}

// Lays the text out for real and inspects the faces the layout chose, fallbacks included, rather
// than trusting the requested font.
QStringList LayoutCheck::glyphFaults(const QString& text, const QFont& font) const {
    QStringList faults;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // The huge width keeps lines from wrapping; the loop ends when createLine() returns an invalid
    // line.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(1e6);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    bool hanFace = false, wrongFace = false;
    QString faces;
    for (const QGlyphRun& run : runs) {
        const QString family = run.rawFont().familyName();
        faces += family + QLatin1Char(' ');
        if (!family.contains(QLatin1String("CJK"))) continue;
        hanFace = true;
        // With region "JP", a family ending in "CJK JP" passes and one ending in "CJK SC" does
        // not. One wrong run is enough, but it matters only if the text holds a Han character.
        if (!region.isEmpty() && !family.endsWith(region)) wrongFace = true;
    }
    bool han = false;
    for (char32_t c : text.toUcs4()) {
        han = han || isHan(c);
        // Control characters and spaces leave no ink, so a face lacking them is no fault.
        if (c < 0x20 || QChar::isSpace(c)) continue;
        const bool drawn = std::any_of(runs.begin(), runs.end(), [c](const QGlyphRun& run) {
            return run.rawFont().supportsCharacter(c);
        });
        if (!drawn)
            faults << QStringLiteral("U+%1 cannot be drawn (faces: %2)").arg(uint(c), 4, 16, QLatin1Char('0')).arg(faces);
    }
    // Glyph index 0 is a font's missing-glyph box.
    for (const QGlyphRun& run : runs)
        if (run.glyphIndexes().contains(0u)) faults << QStringLiteral("a box is drawn (faces: %1)").arg(faces);
    // Also fires when no CJK face was used at all. An empty region switches this rule off.
    if (han && !region.isEmpty() && (!hanFace || wrongFace))
        faults << QStringLiteral("Han characters not in the %1 face (faces: %2)").arg(region, faces);
    faults.removeDuplicates();
    return faults;
}

// Share of a picture left visible by the pictures after it in the list; texts and covers do not
// count as hiding it. The index must be valid for the list. A picture clipped away entirely gives
// 0.
double LayoutCheck::shownShare(const std::vector<Drawn>& drawn, std::size_t picture, QQuickItem* content) {
    const QRectF box = drawn[picture].rect & drawn[picture].clip;
    if (box.isEmpty()) return 0;
    int shown = 0, samples = 0;
    // Every second unit is enough here: a 20 by 10 box gives 10 by 5, or 50 samples.
    for (double y = box.top() + 1; y < box.bottom(); y += 2) {
        for (double x = box.left() + 1; x < box.right(); x += 2) {
            ++samples;
            // A spot of one unit holds a single sample point, so coveredShare answers 0 or 1 for
            // it.
            const QRectF spot(x - 0.5, y - 0.5, 1, 1);
            const bool covered = std::any_of(drawn.begin() + std::ptrdiff_t(picture) + 1, drawn.end(), [&](const Drawn& d) {
                return d.kind == Drawn::Picture && d.rect.intersects(spot) && coveredShare(d, spot, content) > 0.5;
            });
            if (!covered) ++shown;
        }
    }
    return samples ? double(shown) / samples : 0;
}

QStringList LayoutCheck::faults(QQuickItem* content) const {
    return faults(collect(content), content);
}

QStringList LayoutCheck::faults(const std::vector<Drawn>& drawn, QQuickItem* content) const {
    QStringList out;
    const QSizeF area = content->size();
    const double tol = 0.5;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Drawn& a = drawn[i];
        if (a.kind == Drawn::Picture || a.kind == Drawn::Cover) continue;
        const QRectF seen = a.rect & a.clip;
        if (seen.isEmpty()) continue;
        // Inside a list or scroll area the clipping is the point; elsewhere the screen's edges hold.
        if (a.clip == QRectF(QPointF(0, 0), area)) {
            // The margin changes sides with the reading direction: with a margin of 10 and a width
            // of 300, texts may span 10 to 300, or 0 to 290 right to left.
            const double left = rightToLeft ? 0 : leftMargin, right = area.width() - (rightToLeft ? leftMargin : 0);
            if (a.rect.left() < left - tol || a.rect.right() > right + tol ||
                a.rect.top() < -tol || a.rect.bottom() > area.height() + tol)
                out << QStringLiteral("%1 leaves the content area (%2,%3 to %4,%5)")
                           .arg(describe(a))
                           .arg(a.rect.left(), 0, 'f', 1)
                           .arg(a.rect.top(), 0, 'f', 1)
                           .arg(a.rect.right(), 0, 'f', 1)
                           .arg(a.rect.bottom(), 0, 'f', 1);
        }
        if (a.kind == Drawn::Text) {
            // Elided at the end of its room: the reader loses the rest of it. A list's row may end
            // so (a name longer than any row), as it may run past the list's edge.
            if (a.clip == QRectF(QPointF(0, 0), area) && a.item && a.item->property("truncated").toBool())
                out << describe(a) + QStringLiteral(" is cut short");
            for (const QString& g : glyphFaults(a.text, a.font)) out << describe(a) + QStringLiteral(": ") + g;
        } else {
            // The LED readout is held to printable ASCII, 32 to 126; each character outside it is
            // reported separately.
            for (QChar c : a.text)
                if (c.unicode() < 32 || c.unicode() > 126)
                    out << describe(a) + QStringLiteral(": the LED font has no glyph for U+%1").arg(c.unicode(), 4, 16);
        }
        // Looking only at later entries reports each overlapping pair once, from the one painted
        // first.
        for (std::size_t j = i + 1; j < drawn.size(); ++j) {
            const Drawn& b = drawn[j];
            if (b.kind == Drawn::Cover) continue;
            const QRectF both = seen & b.rect & b.clip;
            // An overlap of one unit or less in either direction is mere touching.
            if (both.width() <= 1 || both.height() <= 1) continue;
            // The cover must come between the two in the list and contain the whole overlap; one
            // that hides just part of it does not excuse the pair.
            const bool apart = std::any_of(drawn.begin() + std::ptrdiff_t(i) + 1, drawn.begin() + std::ptrdiff_t(j),
                                           [&](const Drawn& c) { return c.kind == Drawn::Cover && c.rect.contains(both); });
            if (apart) continue;
            if (b.kind == Drawn::Picture) {
                // Hidden when a picture drawn later covers a tenth of the text or more.
                const double share = coveredShare(b, both, content) *
                                     both.width() * both.height() / (seen.width() * seen.height());
                // The share is of the text's visible area: a 100 by 10 text overlapped on 20 by 10
                // by a picture 60 % opaque there gives 0.6 * 200 / 1000 = 0.12, which is reported.
                if (share >= 0.1)
                    out << QStringLiteral("%1 is hidden under the picture '%2' drawn after it")
                               .arg(describe(a), b.who);
            } else {
                out << QStringLiteral("%1 overlaps %2").arg(describe(a), describe(b));
            }
        }
    }
    return out;
}
