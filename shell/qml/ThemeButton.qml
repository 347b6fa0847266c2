// A button in the theme's pictures, its caption kept to the button's width (FitText.qml).
import QtQuick
import QtQuick.Templates as T

T.Button {
    id: button
    required property QtObject ui
    property string theme: "theme_1"
    implicitWidth: Math.max(96, caption.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 36
    padding: 8
    font.pixelSize: 16

    background: BorderImage {
        source: button.ui.image("themes/" + button.theme + "/" + (button.down ? "button_pressed.png" : "button.png"))
        // The pictures' corners are 12 units of a 120-unit-wide picture, at any resolution.
        readonly property real corner: sourceSize.width > 0 ? 12 * sourceSize.width / 120 : 12
        border { left: corner; right: corner; top: corner; bottom: corner }
        opacity: button.enabled ? 1 : 0.5
    }
    contentItem: FitText {
        id: caption
        text: button.text
        size: button.font.pixelSize
        room: button.availableWidth
        color: "#e9eef4"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
