import QtQuick 2.5
import "qrc:/Resources/QML"

// Unsaved changes: Cancel (-1), Discard (0) and Save (1).
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"
        defaultButton: saveButton
        property string message
        property string cancelText
        property string discardText
        property string saveText
        property bool showDiscarButton: true

        onVisibleChanged: {
            if (!visible)
                return
            var buttons = cancelButton.width + saveButton.width + (discardButton.visible ? discardButton.width + 5 : 0) + 5
            var margins = 36 + 10 + 10 + 5
            // About four lines, at least 420 wide, and never wider than the window.
            var wanted = Math.max(420 - margins, Math.ceil(messageLabel.implicitWidth / 4), buttons)
            messageLabel.width = Math.max(1, Math.min(panel.maximumWidth - margins, wanted))
            desiredWidth = margins + messageLabel.width
            // The panel grows to every wrapped line.
            desiredHeight = Math.ceil((Math.max(messageLabel.implicitHeight, 36) + 10 + 35 + 10 + 1 + buttonRow.buttonHeight + 2 * 5) / 2) * 2
            saveButton.forceActiveFocus()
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
                KJPushButton { id: cancelButton; objectName: "cancelButton"; text: panel.cancelText; fontSize: panel.bodyFontSize; onClicked: panel.close(-1) }
                KJPushButton { id: discardButton; objectName: "discardButton"; text: panel.discardText; fontSize: panel.bodyFontSize; visible: panel.showDiscarButton; onClicked: panel.close(0) }
                KJPushButton { id: saveButton; objectName: "saveButton"; text: panel.saveText; fontSize: panel.bodyFontSize; onClicked: panel.close(1) }
            }
        }
    }
}
