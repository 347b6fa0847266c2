// The window: the content area scaled to fit with bars around it (letterbox), the display tree and
// the widgets inside it, and the background that takes touches nothing else took.
import QtQuick


Window {
    id: window
    required property real contentW
    required property real contentH
    required property QtObject ui
    property QtObject picker: null
    property QtObject routePicker: null
    property QtObject folderDialog: null
    property real markerSize: 0
    property color markerColor: "transparent"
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
        // A right-to-left language draws both in mirror image (render/Mirror.h).
        Item {
            id: nodes; objectName: "nodes"; anchors.fill: parent
            transform: Scale { origin.x: nodes.width / 2; xScale: layoutMirrored ? -1 : 1 }
        }
        Item {
            id: widgets; objectName: "widgets"; anchors.fill: parent
            transform: Scale { origin.x: widgets.width / 2; xScale: layoutMirrored ? -1 : 1 }
        }
        // Above everything, it watches every press without taking it from what lies beneath.
        Item {
            anchors.fill: parent
            z: 95
            PointHandler {
                target: null
                enabled: window.markerSize > 0
                onActiveChanged: if (active) marker.showAt(point.position)
            }
        }
        Rectangle {
            id: marker
            objectName: "touchMarker"
            z: 90
            width: window.markerSize / content.scale
            height: width
            radius: width / 2
            color: window.markerColor
            opacity: 0
            function showAt(p) {
                x = p.x - width / 2
                y = p.y - height / 2
                fade.restart()
            }
            NumberAnimation on opacity { id: fade; running: false; from: 0.45; to: 0; duration: 450 }
        }
        // Built when it opens, so start-up does not wait for it.
        Loader {
            anchors.fill: parent
            z: 100
            LayoutMirroring.enabled: layoutMirrored
            LayoutMirroring.childrenInherit: true
            active: window.picker !== null && window.picker.open
            onActiveChanged: if (active) setSource("DevicePicker.qml", { picker: window.picker, ui: window.ui })
        }
        Loader {
            anchors.fill: parent
            z: 100
            LayoutMirroring.enabled: layoutMirrored
            LayoutMirroring.childrenInherit: true
            active: window.routePicker !== null && window.routePicker.open
            onActiveChanged: if (active) setSource("RoutePicker.qml", { routes: window.routePicker, ui: window.ui })
        }
        Loader {
            active: window.folderDialog !== null && window.folderDialog.open
            onActiveChanged: if (active) setSource("FolderDialog.qml", { folders: window.folderDialog })
        }
    }
}
