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
    visible: props.visible
    z: 1
}
