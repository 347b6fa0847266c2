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
        id: title
        width: parent.width
        visible: text.length > 0
        text: body.title
        color: "#ffa478"
        font.bold: true
        // A title a little too long for one line is drawn a little smaller rather than leave a word
        // or two (a Japanese "か？") alone on a second line; a long one wraps at its size.
        TextMetrics {
            id: titleWidth
            font.family: title.font.family
            font.bold: true
            font.pixelSize: 18
            text: title.text
        }
        readonly property real natural: titleWidth.advanceWidth
        font.pixelSize: natural > width && natural * 0.8 <= width ? Math.floor(18 * (width - 1) / natural) : 18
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
                // A question's two answers apart at a glance: the first (the one that acts) in the
                // warm accent, the second (the one that keeps things) in slate.
                theme: body.buttons.length === 2 ? (index === 0 ? "theme_6" : "theme_2") : "theme_1"
                width: (row.width - row.spacing * (body.buttons.length - 1)) / Math.max(1, body.buttons.length)
                text: modelData
                onClicked: body.ui.pressButton(body.name, index + 1)
            }
        }
    }
}
