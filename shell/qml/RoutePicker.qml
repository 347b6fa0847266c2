// The route map of the native layer, in the app's look: the demo routes, and a route file
// (directions JSON or GPX). Its texts come from the app's string table through the picker.
import QtQuick
import QtQuick.Dialogs

Item {
    id: root
    required property QtObject routes
    required property QtObject ui
    visible: routes.open

    Rectangle { anchors.fill: parent; color: "#a0000000" }
    MouseArea { anchors.fill: parent }

    ThemePanel {
        anchors.centerIn: parent
        width: parent.width * 0.8
        height: parent.height * 0.86

        Item {
            id: head
            x: 16
            y: 14
            width: parent.width - 32
            height: 36
            ThemeText {
                objectName: "routesTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - buttons.width - 8
                text: root.routes.title
                color: "#ffa478"
                font.bold: true
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            Row {
                id: buttons
                anchors.right: parent.right
                spacing: 8
                ThemeButton {
                    objectName: "openRouteFile"
                    ui: root.ui
                    implicitWidth: 140
                    text: root.routes.openLabel
                    onClicked: files.open()
                }
                ThemeButton {
                    objectName: "routesClose"
                    ui: root.ui
                    theme: "theme_3"
                    text: root.routes.closeLabel
                    onClicked: root.routes.close()
                }
            }
        }
        ThemeText {
            id: status
            objectName: "routeStatus"
            x: 16
            anchors.top: head.bottom
            anchors.topMargin: 6
            width: parent.width - 32
            visible: text.length > 0
            text: root.routes.status
            color: "#ff7a3d"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        ListView {
            id: list
            objectName: "routeList"
            x: 16
            anchors.top: status.visible ? status.bottom : head.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            width: parent.width - 32
            clip: true
            spacing: 3
            model: root.routes.entries
            delegate: Rectangle {
                required property int index
                required property string modelData
                objectName: "routeEntry" + (index + 1)
                width: list.width
                height: 30
                radius: 6
                color: tap.pressed ? "#3b4b5e" : "#222c3a"
                ThemeText {
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.modelData
                    font.pixelSize: 15
                    elide: Text.ElideRight
                }
                MouseArea { id: tap; anchors.fill: parent; onClicked: root.routes.pickDemo(parent.index) }
            }
        }
    }

    FileDialog {
        id: files
        nameFilters: ["Routes (*.json *.gpx)", "GPX (*.gpx)", "JSON (*.json)"]
        onAccepted: root.routes.openFile(selectedFile)
    }
}
