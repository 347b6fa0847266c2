// LED digits drawn glyph by glyph from the font sheet; without glyph data the LCD face stands in.
import QtQuick
import Trelvo

NodeItem {
    id: node
    required property string text
    required property url sheet
    required property var glyphs  // [{x, y, w, h, sx, sy, sw, sh}] in content units and sheet pixels
    required property real ledW
    required property real ledH
    required property real boxW
    required property real boxH
    required property color fill
    width: boxW > 0 ? boxW : (glyphs.length > 0 ? ledW : fallback.implicitWidth)
    height: boxH > 0 ? boxH : (glyphs.length > 0 ? ledH : fallback.implicitHeight)

    Repeater {
        model: node.glyphs
        Image {
            required property var modelData
            x: modelData.x
            y: modelData.y
            width: modelData.w
            height: modelData.h
            source: node.sheet
            sourceClipRect: Qt.rect(modelData.sx, modelData.sy, modelData.sw, modelData.sh)
            smooth: true
        }
    }

    Text {
        id: fallback
        visible: node.glyphs.length === 0
        text: node.text
        color: node.fill
        font.family: "DSEG7 Classic"
        font.pixelSize: 21
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
