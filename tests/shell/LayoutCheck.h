#pragma once
// Looks at a window's content as a user does and lists what is wrong with its texts: two visible
// texts that overlap, a text cut short at the end of its room (outside a list), a text that leaves
// the content area (or comes closer than 10 to its left side), a text hidden under a picture drawn
// after it, and a character the face actually used cannot draw. What lies beneath a cover (a dimming panel drawn over it, such as a window's shade
// or the slider panel) is not compared with what is drawn on the cover.

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

class QQuickItem;

struct Drawn {
    enum Kind { Text, Led, Picture, Cover };
    Kind kind = Text;
    QRectF rect;  // content coordinates: a text's ink line, a picture's box
    QRectF clip;  // what of the content the item may draw in
    QString who;  // the node's or widget's name
    QString text;
    QFont font;
    QQuickItem* item = nullptr;
    double opacity = 1;
};

struct LayoutCheck {
    // The face a language's Han characters must come from ("JP", "KR", "SC", "TC"); empty for none.
    QString region;
    double leftMargin = 10;
    bool rightToLeft = false;  // the margin is then on the right

    // Everything drawn inside content, in paint order.
    std::vector<Drawn> collect(QQuickItem* content) const;
    // One line per fault, naming the two nodes.
    QStringList faults(QQuickItem* content) const;
    QStringList faults(const std::vector<Drawn>& drawn, QQuickItem* content) const;
    // How much of a picture shows: the share of its box no picture drawn after it covers.
    static double shownShare(const std::vector<Drawn>& drawn, std::size_t picture, QQuickItem* content);
    // Characters of text that no face chosen for font can draw; a wrong regional face is named too.
    QStringList glyphFaults(const QString& text, const QFont& font) const;
};
