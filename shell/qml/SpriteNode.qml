// A frame of a sprite sequence; while playing the frames follow each other at the sequence's pace.
import QtQuick
import Trelvo

NodeItem {
    id: node
    required property url sheet
    required property var frames  // [{x, y, w, h, ox, oy, cw, ch}] in sheet pixels
    required property int frameMs
    required property int loops   // 0: without end
    required property int frame   // 1-based within the sequence
    required property bool playing
    required property real boxW
    required property real boxH
    property int shownFrame: frame
    property int played: 0
    readonly property var current: frames.length > 0 ? frames[Math.max(0, Math.min(frames.length, shownFrame) - 1)] : null
    readonly property real k: current && current.cw > 0 && boxW > 0 ? boxW / current.cw : 1
    width: boxW > 0 ? boxW : (current ? current.cw : 0)
    height: boxH > 0 ? boxH : (current ? current.ch * k : 0)

    onFrameChanged: shownFrame = frame
    onFramesChanged: { shownFrame = frame; played = 0 }

    Image {
        visible: node.current !== null
        source: node.sheet
        x: node.current ? node.current.ox * node.k : 0
        y: node.current ? node.current.oy * node.k : 0
        width: node.current ? node.current.w * node.k : 0
        height: node.current ? node.current.h * node.k : 0
        sourceClipRect: node.current ? Qt.rect(node.current.x, node.current.y, node.current.w, node.current.h) : Qt.rect(0, 0, 0, 0)
    }

    Timer {
        interval: Math.max(16, node.frameMs)
        repeat: true
        running: node.playing && node.frames.length > 1 && (node.loops === 0 || node.played < node.loops)
        onTriggered: {
            if (node.shownFrame >= node.frames.length) {
                node.played += 1
                if (node.loops === 0 || node.played < node.loops) node.shownFrame = 1
            } else {
                node.shownFrame += 1
            }
        }
    }
}
