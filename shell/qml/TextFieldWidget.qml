// The native single-line text field: masked when secure, its return key as the core names it.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    z: 3
    TextField {
        id: field
        anchors.fill: parent
        text: w.props.text
        placeholderText: w.props.placeholder
        color: "#e9eef4"
        placeholderTextColor: "#8a9bb0"
        background: Rectangle {
            color: "#10161e"
            radius: 6
            border.color: field.activeFocus ? "#ff7a3d" : "#3b4b5e"
        }
        font.pixelSize: w.props.fontSize
        echoMode: w.props.secure ? TextInput.Password : TextInput.Normal
        horizontalAlignment: w.props.centred ? TextInput.AlignHCenter : TextInput.AlignLeft
        EnterKey.type: w.props.returnKey === "next" ? Qt.EnterKeyNext
                     : w.props.returnKey === "go" ? Qt.EnterKeyGo
                     : w.props.returnKey === "send" ? Qt.EnterKeySend
                     : w.props.returnKey === "search" ? Qt.EnterKeySearch : Qt.EnterKeyDone
        onTextEdited: w.ui.type(w.name, text)
        onAccepted: w.ui.submit(w.name)
        onActiveFocusChanged: {
            if (activeFocus && !w.props.focused) w.ui.focus(w.name)
            else if (!activeFocus && w.props.focused) w.ui.endEditing(w.name)
        }
    }
    // The core took the keyboard away (a background tap, the return key).
    readonly property bool coreFocused: props.focused
    onCoreFocusedChanged: if (!coreFocused && field.activeFocus) field.focus = false
}
