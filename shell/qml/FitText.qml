// One line of text that keeps to its room: wider than the room, it is drawn smaller, down to a
// floor, and cut short only below that floor. Without a room it is drawn at its size.
import QtQuick

Text {
    id: t
    property real size: 16    // the wanted pixel size
    property real room: 0     // the widest it may be; 0: any width
    property string family: languageFont.length > 0 ? languageFont : Qt.application.font.family
    readonly property int floorSize: Math.min(Math.round(size), Math.max(10, Math.round(size * 0.6)))
    readonly property bool squeezed: room > 0 && natural.advanceWidth > room

    TextMetrics {
        id: natural
        font.family: t.family
        font.bold: t.font.bold
        font.pixelSize: Math.max(1, Math.round(t.size))
        text: t.text
    }
    font.family: family
    // A pixel to spare: hinting may widen the smaller size a little.
    font.pixelSize: squeezed ? Math.max(floorSize, Math.floor(size * (room - 1) / natural.advanceWidth))
                             : Math.max(1, Math.round(size))
    elide: room > 0 ? Text.ElideRight : Text.ElideNone
}
