// A horizontal slider; the bubble shows the core's text for the value while the handle is held.
import QtQuick
import QtQuick.Controls

WidgetItem {
    id: w
    Slider {
        id: slider
        anchors.fill: parent
        from: w.props.min
        to: w.props.max
        stepSize: w.props.step
        snapMode: Slider.SnapOnRelease
        value: w.props.value
        onMoved: w.ui.slide(w.name, value)

        Repeater {
            model: w.props.ticks > 0 ? Math.floor((w.props.max - w.props.min) / w.props.ticks) + 1 : 0
            Rectangle {
                required property int index
                width: 1
                height: 6
                color: "#888"
                y: slider.height - height
                x: slider.leftPadding + index * w.props.ticks / (w.props.max - w.props.min) * slider.availableWidth
            }
        }

        Rectangle {
            visible: w.props.bubble && slider.pressed
            width: bubbleText.implicitWidth + 12
            height: bubbleText.implicitHeight + 6
            radius: 4
            color: "#333"
            x: slider.handle.x + slider.handle.width / 2 - width / 2
            y: slider.handle.y - height - 4
            Text {
                id: bubbleText
                anchors.centerIn: parent
                color: "white"
                text: w.props.bubbleText !== undefined ? w.props.bubbleText : ""
            }
        }
    }
}
