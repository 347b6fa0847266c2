// A list of rows: captions and icons drawn here, custom row content drawn by the core inside
// contentHost. Scrolling is reported to the core, which moves the rows' content; in editing mode
// deletable rows get a delete button and the list a finish button.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    topLeft: true
    readonly property real rowHeight: props.rowHeight !== undefined ? props.rowHeight : 40
    readonly property var rows: props.rows
    property alias contentHost: host
    // A list with a caption is a question (choose one): over a dimmed screen, above the controls.
    readonly property bool asks: props.caption !== undefined && props.caption.length > 0
    z: asks ? 10 : 1

    Rectangle {
        visible: w.asks
        // The whole screen; mirrored, the list's right edge is where its left one was.
        x: layoutMirrored && w.parent ? w.x + w.width - w.parent.width : -w.x
        y: -w.y
        width: w.parent ? w.parent.width : 0
        height: w.parent ? w.parent.height : 0
        color: "#99000000"
        MouseArea { anchors.fill: parent }  // nothing beneath is reachable
    }
    ThemePanel {
        visible: w.asks
        x: -6
        y: -captionText.height - 16
        width: parent.width + 12
        height: parent.height - y + 6
        ThemeText {
            id: captionText
            x: 10
            y: 8
            width: parent.width - 20
            text: w.asks ? w.props.caption : ""
            color: "#ffa478"
            font.bold: true
            font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
    }

    Item {
    anchors.fill: parent
    clip: true

    // Opaque: what lies beneath never shows through the rows.
    Rectangle { anchors.fill: parent; color: "#f4f6f9" }

    // In editing mode the rows end above the finish button, so it covers none of them.
    Flickable {
        id: flick
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: w.props.editing ? finish.top : parent.bottom
        clip: true
        contentHeight: w.rows.length * w.rowHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { visible: w.props.scrollBar }
        onContentYChanged: if (moving || dragging) w.ui.scroll(w.name, contentY)
        Binding on contentY {
            when: !flick.moving && !flick.dragging
            value: w.props.scrollY
        }

        Column {
            Repeater {
                model: w.rows
                ItemDelegate {
                    id: row
                    required property int index
                    required property string modelData
                    readonly property bool isHeader: w.props.header && index === 0
                    width: w.width
                    height: w.rowHeight
                    text: modelData
                    font.pixelSize: w.props.fontSize
                    font.bold: isHeader
                    icon.source: w.props.icons[index] ? w.ui.image(w.props.icons[index]) : ""
                    icon.color: "transparent"
                    onClicked: w.ui.chooseRow(w.name, index + 1)
                    Button {
                        visible: w.props.editing && !row.isHeader
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: "−"
                        onClicked: w.ui.deleteRow(w.name, row.index + 1)
                    }
                }
            }
        }
    }

    Item {
        id: host
        x: -w.props.x
        y: -w.props.y
    }

    Button {
        id: finish
        visible: w.props.editing
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: w.props.finishLabel
        onClicked: w.ui.edit(w.name, false)
    }
    }
}
