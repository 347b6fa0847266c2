// The platform's folder dialog, open while the core waits for a folder to export into.
import QtQuick
import QtQuick.Dialogs

Item {
    id: root
    required property QtObject folders

    FolderDialog {
        id: dialog
        onAccepted: root.folders.accept(selectedFolder)
        onRejected: root.folders.reject()
    }
    Component.onCompleted: dialog.open()
}
