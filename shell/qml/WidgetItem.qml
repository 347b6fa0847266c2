// What every widget has: its name, its properties from the core and the bridge that reports what
// the user did. It is placed by its centre, or by its top-left corner when topLeft is set.
import QtQuick

Item {
    id: widget
    required property string name
    required property var props
    required property QtObject ui
    property bool topLeft: false
    width: props.width
    height: props.height
    x: topLeft ? props.x : props.x - width / 2
    y: topLeft ? props.y : props.y - height / 2
    scale: props.scale
    transformOrigin: topLeft ? Item.TopLeft : Item.Center
    // Placed in mirror image with the layout, its inside turned back and laid out by Qt's mirroring.
    transform: Scale { origin.x: widget.topLeft ? widget.width * widget.scale / 2 : widget.width / 2; xScale: layoutMirrored ? -1 : 1 }
    LayoutMirroring.enabled: layoutMirrored
    LayoutMirroring.childrenInherit: true
    visible: props.visible
    z: 1
}
