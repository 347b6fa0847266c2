// The app's panel: dark slate with a line of the orange accent along its top.
import QtQuick

Rectangle {
    color: "#1c2531"
    border.color: "#3b4b5e"
    border.width: 1
    radius: 10
    Rectangle {
        x: parent.radius
        width: parent.width - 2 * parent.radius
        height: 3
        color: "#ff7a3d"
    }
}
