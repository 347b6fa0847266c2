// A value changed by dragging up (more) or down (less); the core turns travel into steps.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    // In the theme: light digits on the dark panel.
    Rectangle {
        anchors.fill: parent
        color: "#10161e"
        radius: 6
        border.color: drag.pressed ? "#ff7a3d" : "#3b4b5e"
        ThemeText {
            anchors.centerIn: parent
            width: parent.width - 8
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: w.props.value
            font.pixelSize: Math.min(18, parent.height * 0.6)
        }
    }
    MouseArea {
        id: drag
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
