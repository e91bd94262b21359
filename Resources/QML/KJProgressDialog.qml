import QtQuick 2.5
import "qrc:/Resources/QML"

// A message over a bar from 0 to 100; the caller closes it by deleting the dialog.
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        closeButtonVisible: false
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"
        property string message
        property real progressValue: 0

        onVisibleChanged: {
            if (!visible)
                return
            desiredWidth = messageLabel.width + 35 + 35 + 10
            desiredHeight = Math.ceil((messageLabel.implicitHeight + 15 + 35 + 15 + 1 + 2 * 10) / 2) * 2 + bar.height
            startOpenAnimation()
        }

        Rectangle {
            color: "#4385ba"
            anchors.fill: parent
            anchors.topMargin: 35
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.bottomMargin: 1
            Text {
                id: messageLabel
                text: panel.message
                color: "white"
                // Wraps only where the window is too narrow for a line.
                wrapMode: Text.Wrap
                width: Math.min(implicitWidth, Math.max(1, panel.maximumWidth - 80))
                font.pointSize: panel.bodyFontSize
                x: 35
                y: 15
            }
            Rectangle {
                id: bar
                objectName: "progressBar"
                x: 35
                y: messageLabel.y + messageLabel.implicitHeight + 15
                width: parent.width - 70
                height: 16
                radius: 4
                color: "transparent"
                border.color: "white"
                Rectangle {
                    objectName: "progressFill"
                    x: 1
                    y: 1
                    height: parent.height - 2
                    width: (parent.width - 2) * Math.max(0, Math.min(100, panel.progressValue)) / 100
                    radius: 3
                    color: "white"
                }
            }
        }
    }
}
