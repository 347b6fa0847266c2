// Display content that scrolls: the core moves its content group; a drag here scrolls it, and a
// touch that does not move is passed to the content as a touch of the display.
import QtQuick

WidgetItem {
    id: w
    topLeft: true
    clip: true
    property alias contentHost: host

    Item {
        id: host
        x: -w.props.x
        y: -w.props.y
    }

    MouseArea {
        property real startY: 0
        property real startScroll: 0
        property bool dragging: false
        anchors.fill: parent
        onPressed: (mouse) => {
            startY = mouse.y
            startScroll = w.props.scrollY
            dragging = false
            w.ui.touchFrom(this, mouse.x, mouse.y, 0)
        }
        onPositionChanged: (mouse) => {
            if (Math.abs(mouse.y - startY) > 10) dragging = true
            if (dragging) w.ui.scroll(w.name, Math.max(0, startScroll - (mouse.y - startY)))
            else w.ui.touchFrom(this, mouse.x, mouse.y, 1)
        }
        onReleased: (mouse) => w.ui.touchFrom(this, mouse.x, mouse.y, dragging ? 3 : 2)
    }
}
