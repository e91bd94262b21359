import QtQuick 2.5
import "qrc:/Resources/QML"

// A message with OK (1) and an optional Cancel (-1).
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"
        defaultButton: okButton
        property string message
        property string okButtonText
        property string cancelButtonText
        property bool cancelButtonVisible: true

        onVisibleChanged: {
            if (!visible)
                return
            // Never narrower than the buttons: a short message would clip OK out of reach.
            desiredWidth = Math.max(messageLabel.width + 10 + 10 + 5, okButton.width + (cancelButton.visible ? 5 + cancelButton.width : 0) + 5 + 5 + 2)
            desiredHeight = Math.ceil((messageLabel.implicitHeight + 10 + 35 + 10 + 1 + buttonRow.buttonHeight + 2 * 5) / 2) * 2
            okButton.forceActiveFocus()
            startOpenAnimation()
        }

        Rectangle {
            id: body
            color: "#4385ba"
            anchors.fill: parent
            anchors.topMargin: 35
            anchors.margins: 1

            Text {
                id: messageLabel
                objectName: "messageLabel"
                text: panel.message
                color: "white"
                // Wider messages wrap; the panel grows to every line within the window.
                wrapMode: Text.Wrap
                width: Math.min(implicitWidth, 500, Math.max(1, panel.maximumWidth - 25))
                font.pointSize: panel.bodyFontSize
                anchors.left: parent.left
                anchors.leftMargin: 10
                y: 10
            }
            KJButtonRow {
                id: buttonRow
                objectName: "buttonRow"
                anchors.right: parent.right
                anchors.rightMargin: 5
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 5
                KJPushButton {
                    id: okButton
                    objectName: "okButton"
                    text: panel.okButtonText
                    fontSize: panel.bodyFontSize
                    width: Math.max(okButton.implicitWidth, cancelButton.visible ? cancelButton.implicitWidth : 0)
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
