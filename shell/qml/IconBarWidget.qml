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
                id: tab
                required property int index
                required property string modelData
                readonly property bool pictured: !!w.props.images[index]
                text: modelData
                height: w.height
                leftPadding: 10
                rightPadding: 10
                onClicked: w.ui.choose(w.name, index + 1)
                // A tab bar's entries carry pictures, each with its label underneath; the label
                // keeps to the tab's width (FitText.qml).
                contentItem: Item {
                    Image {
                        visible: tab.pictured
                        source: tab.pictured ? w.ui.image(w.props.images[tab.index]) : ""
                        anchors.horizontalCenter: parent.horizontalCenter
                        height: Math.max(0, parent.height - caption.height - 2)
                        width: parent.width
                        fillMode: Image.PreserveAspectFit
                    }
                    FitText {
                        id: caption
                        width: parent.width
                        y: tab.pictured ? parent.height - height : (parent.height - height) / 2
                        text: tab.text
                        size: tab.font.pixelSize
                        room: parent.width
                        color: tab.checked ? tab.palette.windowText : tab.palette.brightText
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }
        }
    }
}
