import QtQuick 2.5
import "qrc:/Resources/QML"

// A player's name: not empty, no leading blank, at most 32 characters, not in use unless unchanged.
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"
        defaultButton: okButton
        property string userNameExistsText
        property string okButtonText
        property string cancelButtonText
        property string initialText
        property string promptText
        property alias text: field.text
        readonly property bool nameFree: field.text === initialText && initialText !== ""
                                         || (KJInputNameData !== null && KJInputNameData.CanUseName(field.text))
        readonly property bool okEnabled: field.acceptableInput && nameFree

        onInitialTextChanged: field.text = initialText
        onVisibleChanged: {
            if (!visible)
                return
            field.selectAll()
            field.forceActiveFocus()
            // The prompt and a name as long as the field takes count too.
            desiredWidth = 35 + 35 + Math.max(warning.implicitWidth, okButton.implicitWidth + cancelButton.implicitWidth,
                                              prompt.implicitWidth, field.implicitWidth + 10)
            // Every row of the column, its spacings and margins: large fonts need more than a fixed allowance.
            desiredHeight = Math.ceil((35 + 10 + prompt.implicitHeight + 5 + fieldFrame.height + 5 + warning.implicitHeight + 5
                                       + buttonRow.buttonHeight + 10 + 2) / 2) * 2
            startOpenAnimation()
        }

        Rectangle {
            color: "#4385ba"
            anchors.fill: parent
            anchors.topMargin: 35
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.bottomMargin: 1

            Column {
                x: 10
                y: 10
                // The final width from the start, so that nothing is measured at the opening width.
                width: panel.desiredWidth - 2 - 20
                spacing: 5
                Text {
                    id: prompt
                    objectName: "promptLabel"
                    text: panel.promptText
                    color: "white"
                    font.pointSize: panel.bodyFontSize
                }
                Rectangle {
                    id: fieldFrame
                    width: parent.width
                    height: field.implicitHeight + 10
                    color: "white"
                    radius: 4
                    TextInput {
                        id: field
                        objectName: "nameField"
                        anchors.fill: parent
                        anchors.margins: 5
                        verticalAlignment: TextInput.AlignVCenter
                        maximumLength: 32
                        // Tab comes back to the field after the buttons.
                        activeFocusOnTab: true
                        font.pointSize: panel.bodyFontSize
                        validator: RegExpValidator { regExp: /^[^\s]([\S\s]*)/ }
                        Keys.onReturnPressed: if (panel.okEnabled) panel.close(1)
                        Keys.onEnterPressed: if (panel.okEnabled) panel.close(1)
                    }
                }
                Text {
                    id: warning
                    objectName: "nameExistsWarning"
                    text: panel.userNameExistsText
                    color: "white"
                    font.italic: true
                    font.pointSize: panel.bodyFontSize
                    opacity: !panel.okEnabled && !panel.nameFree && field.text !== "" ? 1 : 0
                }
                KJButtonRow {
                    id: buttonRow
                    objectName: "buttonRow"
                    anchors.right: parent.right
                    KJPushButton {
                        id: okButton
                        objectName: "okButton"
                        text: panel.okButtonText
                        fontSize: panel.bodyFontSize
                        enabled: panel.okEnabled
                        onClicked: panel.close(1)
                    }
                    KJPushButton {
                        id: cancelButton
                        objectName: "cancelButton"
                        text: panel.cancelButtonText
                        fontSize: panel.bodyFontSize
                        onClicked: panel.close(0)
                    }
                }
            }
        }
    }
}
