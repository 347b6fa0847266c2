// The route map of the native layer: the demo routes, and a route file (directions JSON or GPX).
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

Item {
    id: root
    required property QtObject routes
    visible: routes.open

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
                Label { text: root.routes.title; font.bold: true; Layout.fillWidth: true; elide: Text.ElideRight }
                Button { objectName: "openRouteFile"; text: root.routes.openLabel; onClicked: files.open() }
                Button { text: root.routes.closeLabel; onClicked: root.routes.close() }
            }
            Label {
                objectName: "routeStatus"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.routes.status
                color: "#c04020"
                wrapMode: Text.Wrap
            }
            ListView {
                id: list
                objectName: "routeList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: root.routes.entries
                delegate: ItemDelegate {
                    required property int index
                    required property string modelData
                    width: list.width
                    text: modelData
                    onClicked: root.routes.pickDemo(index)
                }
            }
        }
    }

    FileDialog {
        id: files
        nameFilters: ["Routes (*.json *.gpx)", "GPX (*.gpx)", "JSON (*.json)"]
        onAccepted: root.routes.openFile(selectedFile)
    }
}
