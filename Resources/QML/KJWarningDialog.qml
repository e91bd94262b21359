import QtQuick 2.5
import "qrc:/Resources/QML"

// A warning: icon, a message of at most three lines, OK (1) and an optional Cancel (-1).
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        property string message
        property string okButtonText
        property string cancelButtonText
        property bool cancelButtonVisible: true

        onVisibleChanged: {
            if (!visible)
                return
            var buttons = okButton.width + (cancelButton.visible ? 5 + 5 + cancelButton.width : 0)
            desiredWidth = 36 + Math.max(Math.ceil(messageLabel.implicitWidth / 3), buttons) + 10 + 10 + 5
            messageLabel.width = desiredWidth - 36 - 10 - 10 - 5
            desiredHeight = Math.ceil((messageLabel.paintedHeight * 3 + 10 + 35 + 10 + 1 + okButton.height + 2 * 5) / 2) * 2
            startOpenAnimation()
        }

        Rectangle {
            color: "#4385ba"
            anchors.fill: parent
            anchors.topMargin: 35
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.bottomMargin: 1
            Image { source: "qrc:/Resources/Images/AppWarning.ico"; width: 36; height: 36; x: 10; y: 10 }
            Text {
                id: messageLabel
                text: panel.message
                color: "white"
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                font.pointSize: panel.bodyFontSize
                x: 36 + 15
                y: 10
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 5
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 5
                spacing: 5
                KJPushButton {
                    id: okButton
                    objectName: "okButton"
                    text: panel.okButtonText
                    fontSize: panel.bodyFontSize
                    width: Math.max(implicitWidth, cancelButton.implicitWidth)
                    onClicked: panel.close(1)
                }
                KJPushButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    text: panel.cancelButtonText
                    fontSize: panel.bodyFontSize
                    visible: panel.cancelButtonVisible
                    width: okButton.width
                    onClicked: panel.close(-1)
                }
            }
        }
    }
}
