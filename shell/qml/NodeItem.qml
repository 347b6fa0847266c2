// What every display node has: its anchor point sits at (nodeX, nodeY); scale (negative mirrors)
// and rotation turn about that point. Timed changes animate over the given milliseconds; slideX,
// slideY and fade belong to scene transitions.
import QtQuick

Item {
    id: node
    required property real nodeX
    required property real nodeY
    required property real anchorX
    required property real anchorY
    required property real scaleX
    required property real scaleY
    required property real rot
    required property real alpha
    required property bool shown
    property real xMs: 0
    property real yMs: 0
    property real scaleMs: 0
    property real rotMs: 0
    property real alphaMs: 0
    property real slideX: 0
    property real slideY: 0
    property real fade: 1

    x: nodeX - anchorX * width + slideX
    y: nodeY - anchorY * height + slideY
    opacity: alpha * fade
    visible: shown && alpha > 0
    transform: [
        Scale {
            origin.x: node.anchorX * node.width
            origin.y: node.anchorY * node.height
            xScale: node.scaleX
            yScale: node.scaleY
        },
        Rotation {
            origin.x: node.anchorX * node.width
            origin.y: node.anchorY * node.height
            angle: node.rot
        }
    ]

    Behavior on nodeX { enabled: node.xMs > 0; NumberAnimation { duration: node.xMs } }
    Behavior on nodeY { enabled: node.yMs > 0; NumberAnimation { duration: node.yMs } }
    Behavior on scaleX { enabled: node.scaleMs > 0; NumberAnimation { duration: node.scaleMs } }
    Behavior on scaleY { enabled: node.scaleMs > 0; NumberAnimation { duration: node.scaleMs } }
    Behavior on rot { enabled: node.rotMs > 0; NumberAnimation { duration: node.rotMs } }
    Behavior on alpha { enabled: node.alphaMs > 0; NumberAnimation { duration: node.alphaMs } }
}
