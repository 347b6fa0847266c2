// Work in progress: an accent arc that turns.
import QtQuick

Item {
    id: s
    property bool running: true
    width: 28
    height: 28
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: "#3b4b5e"
        border.width: 3
    }
    Rectangle {
        width: 8
        height: 8
        radius: 4
        color: "#ff7a3d"
        x: s.width / 2 - 4
        y: 0
    }
    RotationAnimator on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: s.running && s.visible }
}
