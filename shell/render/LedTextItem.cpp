/*
 * Draws a text as one image node per glyph, all cut from a single sheet texture. The setters only
 * store the picture and boxes, raise newSheet_ or newGlyphs_ and ask for an update;
 * updatePaintNode() then does the scene-graph work and clears both flags.
 */
#include "LedTextItem.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <memory>

namespace {

// The glyphs' parent: owns the sheet's texture that every glyph shares.
class LedNode final : public QSGNode {
  public:
    // Kept on the parent because the glyph nodes hold plain pointers to it.
    std::unique_ptr<QSGTexture> texture;
};

}  // namespace

LedTextItem::LedTextItem(Loader load, QQuickItem* parent) : NodeItem(parent), load_(std::move(load)) {
    setFlag(ItemHasContents);
}

void LedTextItem::setSheet(const QUrl& sheet) {
    if (sheet == sheet_) return;
    sheet_ = sheet;
    picture_ = sheet.isEmpty() ? QImage() : load_(sheet);
    newSheet_ = true;
    update();
}

void LedTextItem::setGlyphs(const QVariantList& glyphs) {
    glyphs_ = glyphs;
    boxes_.clear();
    for (const QVariant& v : glyphs) {
        const QVariantMap m = v.toMap();
        auto n = [&](const char* key) { return m.value(QLatin1String(key)).toReal(); };
        boxes_.push_back({{n("x"), n("y"), n("w"), n("h")}, {n("sx"), n("sy"), n("sw"), n("sh")}});
    }
    newGlyphs_ = true;
    resize();
    update();
}

#define LED_SIZE_SETTER(Name, member) \
    void LedTextItem::Name(qreal v) { \
        member = v;                   \
        resize();                     \
    }
LED_SIZE_SETTER(setLedW, ledW_)
LED_SIZE_SETTER(setLedH, ledH_)
LED_SIZE_SETTER(setBoxW, boxW_)
LED_SIZE_SETTER(setBoxH, boxH_)
#undef LED_SIZE_SETTER

void LedTextItem::resize() {
    // A box size of 0 or less means unset, so the text's own size applies. The glyph boxes are not
    // scaled to either.
    setSize(QSizeF(boxW_ > 0 ? boxW_ : ledW_, boxH_ > 0 ? boxH_ : ledH_));
}

QSGNode* LedTextItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* root = static_cast<LedNode*>(old);
    if (picture_.isNull() || boxes_.empty()) {
        // Deleting the root also frees its glyph nodes; the next drawable content starts from a
        // null node and builds everything again.
        delete root;
        return nullptr;
    }
    if (root && !newSheet_ && !newGlyphs_) return root;
    // Same number of glyphs: the nodes are retargeted. Otherwise a new set replaces them (glyphs
    // added to a drawn node are not picked up by the software renderer), keeping the texture.
    if (!root || newSheet_ || root->childCount() != int(boxes_.size())) {
        auto fresh = new LedNode;
        // The texture is moved out before the old root is deleted. A new sheet skips this, so the
        // texture is created from the new picture.
        if (root && !newSheet_) fresh->texture = std::move(root->texture);
        delete root;
        root = fresh;
        if (!root->texture) root->texture.reset(window()->createTextureFromImage(picture_));
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            QSGImageNode* g = window()->createImageNode();
            // The texture belongs to the root; a glyph owning it too would delete it more than
            // once.
            g->setOwnsTexture(false);
            g->setTexture(root->texture.get());
            g->setFiltering(QSGTexture::Linear);
            root->appendChildNode(g);
        }
    }
    newSheet_ = newGlyphs_ = false;
    // By now there is exactly one child per box, so the walk below cannot run past the last node.
    QSGNode* child = root->firstChild();
    for (const Glyph& glyph : boxes_) {
        auto* g = static_cast<QSGImageNode*>(child);
        g->setRect(glyph.box);
        g->setSourceRect(glyph.source);
        child = child->nextSibling();
    }
    return root;
}
