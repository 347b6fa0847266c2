// The window: the content area scaled to fit with bars around it (letterbox), the display tree and
// the widgets inside it, and the background that takes touches nothing else took.
import QtQuick
import QtQuick.Window

Window {
    id: window
    required property real contentW
    required property real contentH
    required property QtObject ui
    property QtObject picker: null
    color: "black"
    visible: true
    title: "Trelvo"

    Item {
        id: content
        objectName: "content"
        width: window.contentW
        height: window.contentH
        scale: Math.min(window.width / width, window.height / height)
        transformOrigin: Item.TopLeft
        x: (window.width - width * scale) / 2
        y: (window.height - height * scale) / 2
        clip: true
        focus: true

        MouseArea {
            anchors.fill: parent
            onPressed: (mouse) => window.ui.touch(mouse.x, mouse.y, 0)
            onPositionChanged: (mouse) => window.ui.touch(mouse.x, mouse.y, 1)
            onReleased: (mouse) => window.ui.touch(mouse.x, mouse.y, 2)
            onCanceled: window.ui.touch(mouseX, mouseY, 3)
        }
        Item { id: nodes; objectName: "nodes"; anchors.fill: parent }
        Item { id: widgets; objectName: "widgets"; anchors.fill: parent }
        // Built when it opens, so start-up does not wait for it.
        Loader {
            anchors.fill: parent
            z: 100
            active: window.picker !== null && window.picker.open
            onActiveChanged: if (active) setSource("DevicePicker.qml", { picker: window.picker })
        }
    }
}
