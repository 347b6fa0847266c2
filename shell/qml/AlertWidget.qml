// The platform's native alert, in the app's look: shown only while it is the alert in front.
import QtQuick

WidgetItem {
    id: w
    z: 20
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    x: 0
    y: 0
    visible: props.shown

    Rectangle { anchors.fill: parent; color: "#80000000" }
    MouseArea { anchors.fill: parent }

    ThemePanel {
        anchors.centerIn: parent
        // Three buttons get the room of a wider panel.
        width: w.props.buttons && w.props.buttons.length > 2 ? Math.min(parent.width * 0.8, 420)
                                                              : Math.min(parent.width * 0.6, 300)
        height: body.implicitHeight + 32
        WindowBody {
            id: body
            ui: w.ui
            name: w.name
            title: w.props.title
            message: w.props.message
            buttons: w.props.buttons
        }
    }
}
