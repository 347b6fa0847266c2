// The device picker of the native layer, in the app's look: demo consoles, Bluetooth devices found
// while scanning, machines on the network, and a console or a machine by host and port. Its texts
// come from the app's string table through the picker.
import QtQuick
import QtQuick.Controls

Item {
    id: root
    required property QtObject picker
    required property QtObject ui
    visible: picker.open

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
            // Drawn smaller where the buttons leave it less room, not cut short.
            FitText {
                objectName: "pickerTitle"
                anchors.left: parent.left  // and the right, mirrored
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - buttons.width - 8
                room: width
                size: 18
                text: root.picker.text("pickerTitle")
                color: "#ffa478"
                font.bold: true
            }
            Row {
                id: buttons
                anchors.right: parent.right
                spacing: 8
                Spinner { running: root.picker.busy; visible: running; anchors.verticalCenter: parent.verticalCenter }
                ThemeButton {
                    objectName: "pickerScan"
                    ui: root.ui
                    text: root.picker.text("pickerScan")
                    enabled: !root.picker.busy
                    onClicked: root.picker.scan()
                }
                ThemeButton {
                    objectName: "pickerClose"
                    ui: root.ui
                    theme: "theme_3"
                    text: root.picker.text("pickerClose")
                    onClicked: root.picker.close()
                }
            }
        }
        ThemeText {
            id: status
            objectName: "pickerStatus"
            x: 16
            anchors.top: head.bottom
            anchors.topMargin: 6
            width: parent.width - 32
            visible: text.length > 0
            text: root.picker.status
            color: "#ff7a3d"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        ListView {
            id: list
            objectName: "deviceList"
            x: 16
            anchors.top: status.visible ? status.bottom : head.bottom
            anchors.topMargin: 8
            // Whole rows only: the network form below never cuts one in half.
            readonly property real rowStep: 30 + spacing
            readonly property real room: (form.visible ? form.y : parent.height) - 12 - y
            height: Math.max(rowStep - spacing, Math.floor((room + spacing) / rowStep) * rowStep - spacing)
            // Room for the scroll bar, which stays in sight while rows lie beyond the panel.
            width: parent.width - 32 - (overflows ? bar.width + 4 : 0)
            readonly property bool overflows: contentHeight > height + 1
            clip: true
            spacing: 3
            snapMode: ListView.SnapToItem  // a flick rests on whole rows
            model: root.picker.entries
            ScrollBar.vertical: ScrollBar {
                id: bar
                objectName: "deviceListBar"
                parent: list.parent
                x: list.x + list.width + 4
                y: list.y
                height: list.height
                width: 8
                policy: list.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                contentItem: Rectangle { implicitWidth: 8; radius: 4; color: "#ff7a3d" }
                background: Rectangle { radius: 4; color: "#222c3a" }
            }
            delegate: Rectangle {
                required property int index
                required property string modelData
                objectName: "pickerEntry" + (index + 1)
                width: list.width
                height: 30
                radius: 6
                color: tap.pressed ? "#3b4b5e" : "#222c3a"
                ThemeText {
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.modelData
                    // Names come from devices and the network: never read as markup.
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    elide: Text.ElideRight
                }
                MouseArea { id: tap; anchors.fill: parent; onClicked: root.picker.pick(parent.index) }
            }
        }
        Row {
            id: form
            objectName: "networkForm"
            x: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 14
            width: parent.width - 32
            height: 36
            spacing: 8
            visible: root.picker.askingHost || root.picker.askingMachine
            TextField {
                id: host
                width: form.width - port.width - connect.width - 2 * form.spacing
                height: parent.height
                text: "127.0.0.1"
                placeholderText: root.picker.text("pickerHost")
                color: "#e9eef4"
                placeholderTextColor: "#8190a3"
                font.family: languageFont.length > 0 ? languageFont : Qt.application.font.family
                background: Rectangle { color: "#0b0f15"; border.color: host.activeFocus ? "#ff7a3d" : "#3b4b5e"; radius: 6 }
            }
            TextField {
                id: port
                width: 110
                height: parent.height
                placeholderText: root.picker.text("pickerPort")
                // A machine's usual port; a console's has none.
                text: root.picker.askingMachine ? "36866" : ""
                inputMethodHints: Qt.ImhDigitsOnly
                color: "#e9eef4"
                placeholderTextColor: "#8190a3"
                font.family: languageFont.length > 0 ? languageFont : Qt.application.font.family
                background: Rectangle { color: "#0b0f15"; border.color: port.activeFocus ? "#ff7a3d" : "#3b4b5e"; radius: 6 }
            }
            ThemeButton {
                id: connect
                ui: root.ui
                theme: "theme_3"
                height: parent.height
                text: root.picker.text("pickerConnect")
                onClicked: root.picker.askingMachine ? root.picker.pickMachine(host.text, port.text)
                                                     : root.picker.pickNetwork(host.text, parseInt(port.text))
            }
        }
    }
}
