#pragma once
// The layout check's second look: at everything that paints, widgets included, in paint order (the
// text rules in LayoutCheck see nodes only, and take every dark box for a cover). It lists
// - a text or LED value hidden, even in part, under anything drawn after it: a widget's box or
//   picture (a program bar, a panel's edge), a filled node, a picture's opaque pixels, another text;
// - a text on a picture drawn before it: over its edge, or wholly on one of another layer;
// - a widget outside the content area, and a part of a widget or panel outside the panel it is
//   drawn on (a month grid wider than its picker);
// - a panel through which what lies beneath shows (a list 88 % opaque over live controls).
// - a widget under another widget's panel (a date picker opened beneath the results list).
// A text wholly under a panel is merely behind it, and what lies under a dimmed background (a
// shade over the whole content) is out of play: only what is drawn on the shade is judged.

#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

class QQuickItem;

struct Paint {
    enum Kind { Text, Led, Picture, Fill };
    Kind kind = Fill;
    QRectF box;   // content coordinates, unclipped
    QRectF clip;  // what of the content it may draw in
    QString who;
    QString text;
    QQuickItem* item = nullptr;
    QQuickItem* widget = nullptr;  // the widget it is part of
    double alpha = 1;              // a fill's colour alpha times the opacity it is drawn with
    double opacity = 1;
    QRectF seen() const { return box & clip; }
};

struct DrawnCheck {
    std::vector<Paint> collect(QQuickItem* content) const;
    QStringList faults(QQuickItem* content) const;
    QStringList faults(const std::vector<Paint>& paint, QQuickItem* content) const;
};
