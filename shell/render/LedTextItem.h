#pragma once
// An LED text node: its glyphs cut from the font's sheet, drawn as one scene-graph node. Readouts
// change several times a second; a QML Repeater of Image items made a new item, a binding set and a
// picture lookup for every glyph of every change.

#include <QImage>
#include <QUrl>
#include <QVariantList>
#include <functional>

#include "NodeItem.h"

class LedTextItem final : public NodeItem {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text_)
    Q_PROPERTY(QUrl sheet READ sheet WRITE setSheet)
    // [{x, y, w, h, sx, sy, sw, sh}]: the glyph's box in content units and its rectangle in the sheet.
    Q_PROPERTY(QVariantList glyphs READ glyphs WRITE setGlyphs)
    Q_PROPERTY(qreal ledW READ ledW WRITE setLedW)
    Q_PROPERTY(qreal ledH READ ledH WRITE setLedH)
    Q_PROPERTY(qreal boxW READ boxW WRITE setBoxW)
    Q_PROPERTY(qreal boxH READ boxH WRITE setBoxH)
    Q_PROPERTY(QColor fill MEMBER fill_)

  public:
    using Loader = std::function<QImage(const QUrl&)>;
    explicit LedTextItem(Loader load, QQuickItem* parent = nullptr);

    QUrl sheet() const { return sheet_; }
    QVariantList glyphs() const { return glyphs_; }
    qreal ledW() const { return ledW_; }
    qreal ledH() const { return ledH_; }
    qreal boxW() const { return boxW_; }
    qreal boxH() const { return boxH_; }
    void setSheet(const QUrl& sheet);
    void setGlyphs(const QVariantList& glyphs);
    void setLedW(qreal w);
    void setLedH(qreal h);
    void setBoxW(qreal w);
    void setBoxH(qreal h);

  protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

  private:
    struct Glyph {
        QRectF box, source;
    };
    void resize();

    Loader load_;
    QString text_;
    QUrl sheet_;
    QImage picture_;
    bool newSheet_ = false;
    QVariantList glyphs_;
    std::vector<Glyph> boxes_;
    bool newGlyphs_ = false;
    qreal ledW_ = 0, ledH_ = 0, boxW_ = 0, boxH_ = 0;
    QColor fill_;
};
