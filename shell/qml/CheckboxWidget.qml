import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    CheckBox {
        anchors.centerIn: parent
        text: w.props.label
        checked: w.props.checked
        onToggled: w.ui.toggle(w.name)
    }
}
