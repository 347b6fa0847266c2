// A filled circle; its box is the circle's square.
import QtQuick
import Trelvo

NodeItem {
    required property real radius
    required property color fill
    width: 2 * radius
    height: 2 * radius

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: parent.fill
    }
}
