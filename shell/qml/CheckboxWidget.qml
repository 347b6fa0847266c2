import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    CheckBox {
        anchors.centerIn: parent
        text: w.props.label
        palette.windowText: "#e8eef5"  // its label stands on the dark screen
        checked: w.props.checked
        onToggled: w.ui.toggle(w.name)
    }
}
