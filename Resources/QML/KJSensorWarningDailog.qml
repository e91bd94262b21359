import QtQuick 2.5
import "qrc:/Resources/QML"

// The motion sensor is missing or lost: a warning and, when offered, a button that leads to the wireless
// interface chooser (0x75B15A1). The program closes it with 1 once the sensor is back.
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        clip: true

        readonly property int chooseWirelessInterface: 0x75B15A1
        property string message
        property alias buttonText: chooseButton.text
        property alias buttonVisible: chooseButton.visible
        property string measurementID

        onVisibleChanged: {
            if (!visible)
                return
            // One line's height before the label wraps to its width.
            var lineHeight = messageLabel.paintedHeight
            var labelWidth = Math.max(366, Math.ceil(messageLabel.implicitWidth / 4))
            messageLabel.width = labelWidth
            var buttonHeight = chooseButton.visible ? chooseButton.height + 2 * 10 : 0
            desiredWidth = Math.max(36 + labelWidth + 5 + 10 + 10 + 10,
                                    chooseButton.visible ? chooseButton.width + 5 + 10 : 0)
            // Room for three lines, or for all four when the message wraps that far.
            var messageHeight = Math.max(3 * lineHeight, messageLabel.paintedHeight, 36)
            desiredHeight = Math.ceil((messageHeight + 10 + 35 + 10 + 1) / 2) * 2 + buttonHeight
            if (chooseButton.visible)
                chooseButton.forceActiveFocus()
            startOpenAnimation()
        }

        Rectangle {
            color: "#4385ba"
            anchors.fill: parent
            anchors.topMargin: 35
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.bottomMargin: 1

            Row {
                x: 10
                y: 10
                spacing: 5
                Image {
                    source: "qrc:/Resources/Images/AppWarning.ico"
                    width: 36
                    height: 36
                }
                Text {
                    id: messageLabel
                    objectName: "messageLabel"
                    text: panel.message
                    color: "white"
                    wrapMode: Text.WordWrap
                    maximumLineCount: 4
                    font.pointSize: panel.bodyFontSize
                }
            }
            Row {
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
            }
        }
    }
}
