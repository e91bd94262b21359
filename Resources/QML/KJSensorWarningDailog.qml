import QtQuick 2.5
import "qrc:/Resources/QML"

// The motion sensor is missing or lost: a warning, OK to close it (-1) and, when offered, a button that
// leads to the wireless interface chooser (0x75B15A1). The program closes it with 1 once the sensor is
// back.
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        clip: true
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"
        defaultButton: chooseButton.visible ? chooseButton : okButton

        readonly property int chooseWirelessInterface: 0x75B15A1
        property string message
        property alias buttonText: chooseButton.text
        property alias buttonVisible: chooseButton.visible
        property alias okButtonText: okButton.text
        property string measurementID

        onVisibleChanged: {
            if (!visible)
                return
            var margins = 36 + 5 + 10 + 10 + 10
            // About four lines, and never wider than the window; the panel grows to every wrapped line.
            var wanted = Math.max(366, Math.ceil(messageLabel.implicitWidth / 4))
            messageLabel.width = Math.max(1, Math.min(panel.maximumWidth - margins, wanted))
            var buttons = okButton.width + (chooseButton.visible ? chooseButton.width + buttonRow.spacing : 0)
            desiredWidth = Math.max(margins + messageLabel.width, buttons + 10 + 10 + 2)
            var messageHeight = Math.max(messageLabel.implicitHeight, 36)
            desiredHeight = Math.ceil((messageHeight + 10 + 35 + 10 + 1) / 2) * 2 + buttonRow.buttonHeight + 2 * 10
            if (chooseButton.visible)
                chooseButton.forceActiveFocus()
            else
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
                anchors.rightMargin: 10
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                KJPushButton {
                    id: chooseButton
                    objectName: "chooseButton"
                    visible: false
                    fontSize: panel.bodyFontSize
                    onClicked: panel.close(panel.chooseWirelessInterface)
                }
                // Someone with a cable has nothing to choose: this only closes the warning.
                KJPushButton {
                    id: okButton
                    objectName: "okButton"
                    fontSize: panel.bodyFontSize
                    width: Math.max(implicitWidth, 80)
                    onClicked: panel.close(-1)
                }
            }
        }
    }
}
