// The modal confirmation window: a title, a text and one or two buttons, on the app's panel over a
// dimmed screen.
import QtQuick

WidgetItem {
    id: w
    z: 10
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    x: 0
    y: 0

    Rectangle { anchors.fill: parent; color: "#80000000" }
    MouseArea { anchors.fill: parent }  // nothing beneath is reachable

    ThemePanel {
        id: pane
        width: w.props.width
        height: body.implicitHeight + 32
        x: w.props.x - width / 2
        y: w.props.y - height / 2
        opacity: 0
        Component.onCompleted: opacity = 1
        Behavior on opacity { NumberAnimation { duration: w.props.fadeInMs } }
        WindowBody {
            id: body
            ui: w.ui
            name: w.name
            title: w.props.title
            message: w.props.text
            buttons: w.props.buttons
        }
    }
}
