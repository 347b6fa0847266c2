// A month calendar with month and year paging; the selected day and the shown month are the core's.
// It opens over the screen's lists and buttons, on the app's panel, and every part of it keeps to
// the panel's width.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    z: 5

    component PageButton: ThemeText {
        required property int months
        width: 24
        height: parent.height
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: "#ffa478"
        font.pixelSize: 16
        font.bold: true
        TapHandler { onTapped: w.ui.page(w.name, parent.months) }
    }

    // Over a dimmed screen; a tap beside the picker keeps the chosen day and closes it.
    Rectangle {
        // The whole screen, undoing the picker's own scale about its centre; mirrored, the picker's
        // centre stands as far from the right edge as it is from the left unmirrored.
        readonly property real fromLeft: w.x + w.width / 2
        x: w.width / 2 - (layoutMirrored && w.parent ? w.parent.width - fromLeft : fromLeft) / w.scale
        y: w.height / 2 - (w.y + w.height / 2) / w.scale
        width: w.parent ? w.parent.width / w.scale : 0
        height: w.parent ? w.parent.height / w.scale : 0
        color: "#99000000"
        MouseArea {
            anchors.fill: parent
            onClicked: {
                w.ui.page(w.name, (w.props.year - w.props.pageYear) * 12 + w.props.month - w.props.pageMonth)
                w.ui.pickDay(w.name, w.props.day)
            }
        }
    }
    ThemePanel {
        anchors.fill: parent
        Column {
            id: column
            x: 6
            y: 8
            width: parent.width - 12
            height: parent.height - 14
            spacing: 2
            Row {
                id: head
                width: parent.width
                height: 26
                PageButton { text: "«"; months: -12 }
                PageButton { text: "‹"; months: -1 }
                ThemeText {
                    width: head.width - 4 * 24
                    height: parent.height
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    text: w.props.pageYear + "-" + (w.props.pageMonth < 10 ? "0" : "") + w.props.pageMonth
                }
                PageButton { text: "›"; months: 1 }
                PageButton { text: "»"; months: 12 }
            }
            DayOfWeekRow {
                id: days
                locale: Qt.locale(languageLocale)
                width: parent.width
                height: 18
                padding: 0
                spacing: 0
                delegate: ThemeText {
                    required property string shortName
                    text: shortName
                    font.pixelSize: 10
                    color: "#9fb0c3"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
            MonthGrid {
                id: grid
                width: parent.width
                height: column.height - head.height - days.height - 2 * column.spacing
                padding: 0
                spacing: 0
                month: w.props.pageMonth - 1
                year: w.props.pageYear
                locale: Qt.locale(languageLocale)
                delegate: ThemeText {
                    required property var model
                    readonly property bool chosen: model.month === grid.month && model.day === w.props.day
                                                   && w.props.month === w.props.pageMonth && w.props.year === w.props.pageYear
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 12
                    opacity: model.month === grid.month ? 1 : 0.35
                    color: chosen ? "#10161e" : "#e9eef4"
                    text: model.day
                    Rectangle {
                        z: -1
                        anchors.fill: parent
                        anchors.margins: 1
                        radius: 4
                        color: "#ff7a3d"
                        visible: parent.chosen
                    }
                    TapHandler {
                        onTapped: if (model.month === grid.month) w.ui.pickDay(w.name, model.day)
                    }
                }
            }
        }
    }
}
