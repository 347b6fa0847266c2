// A list of rows: captions and icons drawn here, custom row content drawn by the core inside
// contentHost. Scrolling is reported to the core, which moves the rows' content; in editing mode
// deletable rows get a delete button and the list a finish button.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    topLeft: true
    clip: true
    readonly property real rowHeight: props.rowHeight !== undefined ? props.rowHeight : 40
    readonly property var rows: props.rows
    property alias contentHost: host

    Rectangle { anchors.fill: parent; color: "#e0ffffff" }

    Flickable {
        id: flick
        anchors.fill: parent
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
        visible: w.props.editing
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        text: w.props.finishLabel
        onClicked: w.ui.edit(w.name, false)
    }
}
