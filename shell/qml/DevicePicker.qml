// The device picker of the native layer: demo consoles, Bluetooth devices found while scanning,
// and a console on the network by host and port.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: root
    required property QtObject picker
    visible: picker.open

    Rectangle { anchors.fill: parent; color: "#a0000000" }
    MouseArea { anchors.fill: parent }

    Pane {
        anchors.centerIn: parent
        width: parent.width * 0.8
        height: parent.height * 0.86
        ColumnLayout {
            anchors.fill: parent
            RowLayout {
                Layout.fillWidth: true
                Label { text: "Choose a console"; font.bold: true; Layout.fillWidth: true }
                BusyIndicator { running: root.picker.busy; visible: running; implicitWidth: 24; implicitHeight: 24 }
                Button { text: "Scan"; enabled: !root.picker.busy; onClicked: root.picker.scan() }
                Button { text: "Close"; onClicked: root.picker.close() }
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.picker.status
                color: "#c04020"
                wrapMode: Text.Wrap
            }
            ListView {
                id: list
                objectName: "deviceList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: root.picker.entries
                delegate: ItemDelegate {
                    required property int index
                    required property string modelData
                    width: list.width
                    text: modelData
                    onClicked: root.picker.pick(index)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: root.picker.askingHost
                TextField { id: host; Layout.fillWidth: true; text: "127.0.0.1"; placeholderText: "host" }
                TextField { id: port; implicitWidth: 80; placeholderText: "port"; inputMethodHints: Qt.ImhDigitsOnly }
                Button { text: "Connect"; onClicked: root.picker.pickNetwork(host.text, parseInt(port.text)) }
            }
        }
    }
}
