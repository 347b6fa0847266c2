// The platform's native alert: shown only while it is the alert in front.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

WidgetItem {
    id: w
    z: 20
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    x: 0
    y: 0
    visible: props.shown

    Rectangle { anchors.fill: parent; color: "#80000000" }
    MouseArea { anchors.fill: parent }

    Pane {
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.6, 300)
        ColumnLayout {
            width: parent.width
            Label { Layout.fillWidth: true; text: w.props.title; font.bold: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap }
            Label { Layout.fillWidth: true; text: w.props.message; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap }
            RowLayout {
                Layout.fillWidth: true
                Repeater {
                    model: w.props.buttons
                    Button {
                        required property int index
                        required property string modelData
                        Layout.fillWidth: true
                        text: modelData
                        onClicked: w.ui.pressButton(w.name, index + 1)
                    }
                }
            }
        }
    }
}
