// A chart's line (or the area under it): the core's points, already thinned to the pixels.
import QtQuick
import QtQuick.Shapes
import Trelvo

NodeItem {
    id: node
    required property real boxW
    required property real boxH
    required property color fill
    required property real lineWidth
    required property bool area
    required property var runs
    width: boxW
    height: boxH

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: node.area ? "transparent" : node.fill
            strokeWidth: node.area ? 0 : node.lineWidth
            fillColor: node.area ? node.fill : "transparent"
            joinStyle: ShapePath.RoundJoin
            capStyle: ShapePath.RoundCap
            PathMultiline { paths: node.runs }
        }
    }
}
