import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    width: text.implicitWidth
    height: text.implicitHeight
    Label {
        id: text
        text: w.props.text
        font.pixelSize: w.props.fontSize
    }
}
