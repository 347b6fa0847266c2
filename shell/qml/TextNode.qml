// A text of one line, or wrapped in its box when it has a width.
import QtQuick
import Trelvo

NodeItem {
    id: node
    required property string text
    required property string fontFamily
    required property real fontSize
    required property bool bold
    required property int align  // 0 left, 1 centre, 2 right
    required property color fill
    required property real boxW
    required property real boxH
    width: boxW > 0 ? boxW : label.implicitWidth
    height: boxH > 0 ? boxH : label.implicitHeight

    Text {
        id: label
        anchors.fill: parent
        text: node.text
        color: node.fill
        font.family: node.fontFamily.length > 0 ? node.fontFamily : Qt.application.font.family
        font.pixelSize: Math.max(1, node.fontSize)
        font.bold: node.bold
        wrapMode: node.boxW > 0 ? Text.Wrap : Text.NoWrap
        horizontalAlignment: node.align === 0 ? Text.AlignLeft : node.align === 2 ? Text.AlignRight : Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
