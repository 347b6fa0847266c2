// A value changed by dragging up (more) or down (less); the core turns travel into steps.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    Frame {
        anchors.fill: parent
        Label {
            anchors.centerIn: parent
            text: w.props.value
        }
    }
    MouseArea {
        property real lastY: 0
        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => lastY = mouse.y
        onPositionChanged: (mouse) => {
            w.ui.drag(w.name, lastY - mouse.y)
            lastY = mouse.y
        }
        onReleased: w.ui.release(w.name, true)
    }
}
