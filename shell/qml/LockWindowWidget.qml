// A full-screen lock with its label on the app's panel; only code removes it.
import QtQuick

WidgetItem {
    id: w
    z: 10
    opacity: 0
    Component.onCompleted: opacity = 1
    Behavior on opacity { NumberAnimation { duration: w.props.fadeInMs } }

    Rectangle { anchors.fill: parent; color: "#a0000000" }
    MouseArea { anchors.fill: parent }
    ThemePanel {
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.8, Math.max(160, label.implicitWidth + 48, progress.implicitWidth + 48))
        height: progress.text.length > 0 ? 124 : 96
        Spinner { anchors.horizontalCenter: parent.horizontalCenter; y: 16; running: w.visible }
        ThemeText {
            id: label
            anchors.horizontalCenter: parent.horizontalCenter
            y: 60
            width: Math.min(implicitWidth, parent.width - 24)
            text: w.props.label
            color: "#e9eef4"
            font.pixelSize: 15
            elide: Text.ElideRight
        }
        // How far the work has come ("2/5"), on the panel so that nothing beneath the shade reaches it.
        ThemeText {
            id: progress
            anchors.horizontalCenter: parent.horizontalCenter
            y: 88
            width: Math.min(implicitWidth, parent.width - 24)
            text: w.props.progress !== undefined ? w.props.progress : ""
            visible: text.length > 0
            color: "#e9eef4"
            font.pixelSize: 15
            elide: Text.ElideRight
        }
    }
}
