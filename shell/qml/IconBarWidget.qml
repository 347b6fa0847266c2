// Tabs or a segmented control; the marked entry is the core's.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    TabBar {
        anchors.fill: parent
        currentIndex: w.props.selected - 1
        Repeater {
            model: w.props.entries
            TabButton {
                required property int index
                required property string modelData
                text: modelData
                height: w.height
                icon.source: w.props.images[index] ? w.ui.image(w.props.images[index]) : ""
                icon.color: "transparent"
                // A tab bar's entries carry pictures, each with its label underneath.
                display: w.props.images[index] ? AbstractButton.TextUnderIcon : AbstractButton.TextBesideIcon
                onClicked: w.ui.choose(w.name, index + 1)
            }
        }
    }
}
