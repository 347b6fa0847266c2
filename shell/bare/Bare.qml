import QtQuick

// Empty for the start-up comparison. With motion asked for it is the floor of the workout screen's
// cost on this renderer: `pictures` copies of a picture gliding left at `speed` units a second
// across a lane of `lane` units, spread along it as points added one after the other are, and
// `texts` texts of which one changes every `textMs` milliseconds.
Rectangle {
    id: root
    color: "black"

    Repeater {
        model: motion.pictures
        Image {
            id: picture
            required property int index
            readonly property real start: motion.laneLeft + motion.lane * (1 - index / motion.pictures)
            source: motion.picture
            scale: 0.5
            x: start
            y: root.height - 60 - (index * 7) % 80
            SequentialAnimation on x {
                running: true
                NumberAnimation {
                    from: picture.start
                    to: motion.laneLeft
                    duration: (picture.start - motion.laneLeft) * 1000 / motion.speed
                }
                NumberAnimation {
                    from: motion.laneLeft + motion.lane
                    to: motion.laneLeft
                    duration: motion.lane * 1000 / motion.speed
                    loops: Animation.Infinite
                }
            }
        }
    }

    Repeater {
        id: texts
        model: motion.texts
        Text {
            required property int index
            property int value: 0
            x: 10 + (index % 5) * (root.width / 5)
            y: 60 + Math.floor(index / 5) * 40
            color: "white"
            font.family: "DSEG7 Classic"
            font.pixelSize: 21
            text: String(value)
        }
    }

    Timer {
        property int next: 0
        interval: Math.max(1, motion.textMs)
        repeat: true
        running: motion.texts > 0 && motion.textMs > 0
        onTriggered: {
            const t = texts.itemAt(next % motion.texts);
            if (t)
                t.value = t.value + 1;
            next = next + 1;
        }
    }
}
