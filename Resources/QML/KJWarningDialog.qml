import QtQuick 2.5
import "qrc:/Resources/QML"

// A warning: icon, a message of about three lines, OK (1) and an optional Cancel (-1).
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
            // Room for both buttons also when Cancel is hidden, so that a short message is not squeezed.
            var buttons = cancelButton.width + 5 + 5 + okButton.width
            var room = panel.maximumWidth - (36 + 10 + 10 + 5)
            messageLabel.width = Math.max(1, Math.min(room, Math.max(Math.ceil(messageLabel.implicitWidth / 3), buttons)))
            desiredWidth = 36 + messageLabel.width + 10 + 10 + 5
            // The panel grows to every wrapped line.
            desiredHeight = Math.ceil((Math.max(messageLabel.implicitHeight, 36) + 10 + 35 + 10 + 1 + buttonRow.buttonHeight + 2 * 5) / 2) * 2
            okButton.forceActiveFocus()
            startOpenAnimation()
        }

        Rectangle {
            color: "#4385ba"
            anchors.fill: parent
            anchors.topMargin: 35
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.bottomMargin: 1
            KJWarningIcon { id: icon }
            Text {
                id: messageLabel
                objectName: "messageLabel"
                text: panel.message
                color: "white"
                wrapMode: Text.Wrap
                font.pointSize: panel.bodyFontSize
                anchors.left: icon.right
                anchors.leftMargin: 5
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
