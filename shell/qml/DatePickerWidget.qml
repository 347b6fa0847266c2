// A month calendar with month and year paging; the selected day and the shown month are the core's.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

WidgetItem {
    id: w
    Pane {
        anchors.fill: parent
        padding: 4
        ColumnLayout {
            anchors.fill: parent
            RowLayout {
                Layout.fillWidth: true
                Button { text: "«"; flat: true; onClicked: w.ui.page(w.name, -12) }
                Button { text: "‹"; flat: true; onClicked: w.ui.page(w.name, -1) }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: w.props.pageYear + "-" + (w.props.pageMonth < 10 ? "0" : "") + w.props.pageMonth
                }
                Button { text: "›"; flat: true; onClicked: w.ui.page(w.name, 1) }
                Button { text: "»"; flat: true; onClicked: w.ui.page(w.name, 12) }
            }
            DayOfWeekRow {
                Layout.fillWidth: true
                locale: Qt.locale(languageLocale)
            }
            MonthGrid {
                id: grid
                Layout.fillWidth: true
                Layout.fillHeight: true
                month: w.props.pageMonth - 1
                year: w.props.pageYear
                locale: Qt.locale(languageLocale)
                delegate: Label {
                    required property var model
                    readonly property bool chosen: model.month === grid.month && model.day === w.props.day
                                                   && w.props.month === w.props.pageMonth && w.props.year === w.props.pageYear
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    opacity: model.month === grid.month ? 1 : 0.3
                    text: model.day
                    background: Rectangle { color: chosen ? "#ff7a3d" : "transparent"; radius: 4 }
                    TapHandler {
                        onTapped: if (model.month === grid.month) w.ui.pickDay(w.name, model.day)
                    }
                }
            }
        }
    }
}
