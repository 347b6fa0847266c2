import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    Button {
        anchors.fill: parent
        text: w.props.label
        font.pixelSize: w.props.fontSize
        icon.source: w.props.icon ? w.ui.image(w.props.icon) : ""
        icon.color: "transparent"
        down: w.props.pressed || pressed
        onPressed: w.ui.press(w.name)
        onReleased: w.ui.release(w.name, true)
        onCanceled: w.ui.release(w.name, false)
    }
}
