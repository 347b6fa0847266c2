// A button in its theme's picture, its caption kept to its width (FitText.qml). Built on the Controls templates: the full style would cost the
// menu's first frame a large share of its start-up time.
import QtQuick
import QtQuick.Templates as T

WidgetItem {
    id: w
    T.Button {
        id: button
        anchors.fill: parent
        text: w.props.label
        font.pixelSize: w.props.fontSize
        down: w.props.pressed || pressed
        onPressed: w.ui.press(w.name)
        onReleased: w.ui.release(w.name, true)
        onCanceled: w.ui.release(w.name, false)

        background: BorderImage {
            source: w.ui.image("themes/" + w.props.theme + "/" + (button.down ? "button_pressed.png" : "button.png"))
            // The pictures' corners are 12 units of a 120-unit-wide picture, at any resolution.
            readonly property real corner: sourceSize.width > 0 ? 12 * sourceSize.width / 120 : 12
            border { left: corner; right: corner; top: corner; bottom: corner }
        }
        contentItem: Row {
            spacing: 6
            Image {
                visible: !!w.props.icon
                source: w.props.icon ? w.ui.image(w.props.icon) : ""
                height: label.height
                width: visible ? height : 0
                fillMode: Image.PreserveAspectFit
                anchors.verticalCenter: parent.verticalCenter
            }
            FitText {
                id: label
                text: button.text
                size: w.props.fontSize
                room: width
                color: "white"
                width: button.availableWidth - (w.props.icon ? height + 6 : 0)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
