// A bar filled to its value; a vertical one grows upwards from its base.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    ProgressBar {
        visible: !w.props.vertical
        anchors.fill: parent
        value: w.props.value
    }
    Rectangle {
        visible: w.props.vertical
        anchors.fill: parent
        color: "#30ffffff"
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height * w.props.value
            color: "#ff7a3d"
        }
    }
    MouseArea {
        anchors.fill: parent
        onPressed: w.ui.press(w.name)
    }
}
