// A text of one line, or wrapped in its box when it has a width. One line keeps to its room (see
// FitText.qml): the room the core gave, narrowed by the renderer to what the screen leaves it.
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
    property real room: 0
    readonly property real lineRoom: boxW > 0 ? 0 : room
    width: boxW > 0 ? boxW : lineRoom > 0 ? Math.min(label.implicitWidth, lineRoom) : label.implicitWidth
    height: boxH > 0 ? boxH : label.implicitHeight

    FitText {
        id: label
        anchors.fill: parent
        text: node.text
        color: node.fill
        family: node.fontFamily.length > 0 ? node.fontFamily
                : languageFont.length > 0 ? languageFont : Qt.application.font.family
        size: Math.max(1, node.fontSize)
        room: node.lineRoom
        font.bold: node.bold
        wrapMode: node.boxW > 0 ? Text.Wrap : Text.NoWrap
        // Mirrored with the layout, as Qt's layout mirroring turns a text's alignment.
        readonly property int side: node.upright ? 2 - node.align : node.align
        horizontalAlignment: side === 0 ? Text.AlignLeft : side === 2 ? Text.AlignRight : Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
