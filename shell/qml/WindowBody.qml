// What a window or an alert shows on its panel: the title in the accent colour, the text, and a
// row of buttons that report which one was pressed.
import QtQuick

Column {
    id: body
    required property QtObject ui
    required property string name
    required property string title
    required property string message
    required property var buttons
    x: 16
    y: 16
    width: parent.width - 32
    spacing: 12
    ThemeText {
        width: parent.width
        visible: text.length > 0
        text: body.title
        color: "#ffa478"
        font.bold: true
        font.pixelSize: 18
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    ThemeText {
        width: parent.width
        visible: text.length > 0
        text: body.message
        color: "#e9eef4"
        font.pixelSize: 15
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Row {
        id: row
        width: parent.width
        spacing: 10
        Repeater {
            model: body.buttons
            ThemeButton {
                required property int index
                required property string modelData
                ui: body.ui
                width: (row.width - row.spacing * (body.buttons.length - 1)) / Math.max(1, body.buttons.length)
                text: modelData
                onClicked: body.ui.pressButton(body.name, index + 1)
            }
        }
    }
}
