// A picture in its content size; the file is already the display's resolution variant.
import QtQuick

NodeItem {
    id: node
    required property url source
    required property real boxW
    required property real boxH
    required property bool grey
    width: boxW > 0 ? boxW : picture.implicitWidth
    height: boxH > 0 ? boxH : picture.implicitHeight

    Image {
        id: picture
        anchors.fill: parent
        source: node.source
        smooth: true
    }
}
