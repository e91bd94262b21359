import QtQuick 2.12
import "qrc:/Resources/QML"

// A message box as the application builds one: OK ends with 1, Cancel with -1.
ZAppOverLay {
    ZAppDialog {
        id: panel
        title: "Question"
        defaultButton: okButton
        onVisibleChanged: {
            if (visible) {
                desiredWidth = 240
                desiredHeight = 120
                startOpenAnimation()
            }
        }

        Rectangle {
            id: okButton
            objectName: "okButton"
            x: 20; y: 60; width: 80; height: 30
            color: activeFocus ? "white" : "grey"
            activeFocusOnTab: true
            Keys.onSpacePressed: panel.close(1)
            Text { anchors.centerIn: parent; text: "OK"; font.pointSize: panel.bodyFontSize }
        }
        Rectangle {
            objectName: "cancelButton"
            x: 120; y: 60; width: 80; height: 30
            color: activeFocus ? "white" : "grey"
            activeFocusOnTab: true
            Keys.onSpacePressed: panel.close(-1)
            Text { anchors.centerIn: parent; text: "Cancel"; font.pointSize: panel.bodyFontSize }
        }
    }
}
