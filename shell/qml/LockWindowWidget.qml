// A full-screen lock with its label; only code removes it.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    z: 10
    opacity: 0
    Component.onCompleted: opacity = 1
    Behavior on opacity { NumberAnimation { duration: w.props.fadeInMs } }

    Rectangle { anchors.fill: parent; color: "#a0000000" }
    MouseArea { anchors.fill: parent }
    Column {
        anchors.centerIn: parent
        spacing: 8
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: w.visible }
        Label { text: w.props.label; color: "white" }
    }
}
