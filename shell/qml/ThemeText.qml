// A text in the app's look and in its language's face.
import QtQuick

Text {
    color: "#e9eef4"
    font.family: languageFont.length > 0 ? languageFont : Qt.application.font.family
    font.pixelSize: 15
}
