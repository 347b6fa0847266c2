// The modal confirmation window: a title, a text and one or two buttons, over a dimmed screen.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

WidgetItem {
    id: w
    z: 10
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    x: 0
    y: 0

    Rectangle { anchors.fill: parent; color: "#80000000" }
    MouseArea { anchors.fill: parent }  // nothing beneath is reachable

    Pane {
        id: pane
        width: w.props.width
        x: w.props.x - width / 2
        y: w.props.y - height / 2
        opacity: 0
        Component.onCompleted: opacity = 1
        Behavior on opacity { NumberAnimation { duration: w.props.fadeInMs } }
        ColumnLayout {
            width: parent.width
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: w.props.title
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: w.props.text
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                Repeater {
                    model: w.props.buttons
                    Button {
                        required property int index
                        required property string modelData
                        Layout.fillWidth: true
                        text: modelData
                        onClicked: w.ui.pressButton(w.name, index + 1)
                    }
                }
            }
        }
    }
}
