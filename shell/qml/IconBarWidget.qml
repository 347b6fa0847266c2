// Tabs or a segmented control; the marked entry is the core's.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    TabBar {
        id: bar
        anchors.fill: parent
        // The entries fill the bar's height (left to the style, they are centred at their own).
        contentHeight: w.height
        currentIndex: w.props.selected - 1
        background: Rectangle { color: "#1c2531"; border.color: "#3b4b5e"; radius: bar.tabsPictured ? 0 : 6 }
        readonly property bool tabsPictured: {
            for (let i = 0; i < w.props.images.length; ++i)
                if (w.props.images[i]) return true
            return false
        }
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
                // In the theme: the marked entry in the accent colour (a segment) or lit (a tab).
                background: Rectangle {
                    color: tab.checked ? (bar.tabsPictured ? "#2b3a4d" : "#ff7a3d") : (tab.down ? "#26384a" : "transparent")
                    border.color: "#3b4b5e"
                    border.width: 1
                    radius: bar.tabsPictured ? 0 : 6
                    Rectangle {
                        visible: bar.tabsPictured && tab.checked
                        width: parent.width
                        height: 3
                        color: "#ff7a3d"
                    }
                }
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
                        color: tab.checked && !bar.tabsPictured ? "#10161e" : "#e9eef4"
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }
        }
    }
}
