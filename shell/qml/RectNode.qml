// A filled rectangle.
import QtQuick
import Trelvo

NodeItem {
    required property real boxW
    required property real boxH
    required property color fill
    width: boxW
    height: boxH

    Rectangle {
        anchors.fill: parent
        color: parent.fill
    }
}
