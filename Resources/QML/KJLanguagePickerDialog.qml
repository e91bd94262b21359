import QtQuick 2.5
import QtQuick.Controls 1.3
import "qrc:/Resources/QML"

// The language of the next start: a list of the languages' own names, a note that the program must be
// restarted, OK (1) and Cancel (-1). The choice is handed over only after OK, once the panel has closed.
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        clip: true
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"
        defaultButton: okButton

        property alias noteText: note.text
        property alias okButtonText: okButton.text
        property alias cancelButtonText: cancelButton.text
        property bool changeLanguage: false

        onVisibleChanged: {
            if (!visible)
                return
            combo.currentIndex = KJLanguagePickerData.GetCurrentLanguageIndex()
            // 380, or what the buttons need in a language with long button texts.
            desiredWidth = Math.max(380, okButton.width + buttonRow.spacing + cancelButton.width + 2 + 20)
            desiredHeight = Math.ceil((35 + 10 + combo.height + 10 + note.height + 25 + buttonRow.buttonHeight + 10) / 2) * 2
            combo.forceActiveFocus()
            startOpenAnimation()
        }

        onDone: {
            if (changeLanguage && KJLanguagePickerData !== null)
                KJLanguagePickerData.ChooseLanguage(combo.currentIndex)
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
                // The final width from the start, so that the note wraps as it will show while the
                // height is measured.
                width: panel.desiredWidth - 2 - 20
                spacing: 10

                ComboBox {
                    id: combo
                    objectName: "languageCombo"
                    width: parent.width
                    model: KJLanguagePickerData !== null ? KJLanguagePickerData.languageNames : []
                    activeFocusOnTab: true
                    // The style is built in its own context, where only the control is in reach.
                    property real fontSize: panel.bodyFontSize
                    style: KJComboBoxStyle { fontSize: control.fontSize }
                    Accessible.name: panel.title
                    // The list opens with Space or the arrows; Enter takes the language shown.
                    Keys.onReturnPressed: okButton.clicked()
                    Keys.onEnterPressed: okButton.clicked()
                }
                Text {
                    id: note
                    objectName: "noteLabel"
                    width: parent.width
                    color: "white"
                    // As many lines as the language needs; the panel's height follows.
                    wrapMode: Text.Wrap
                    font.pointSize: panel.bodyFontSize
                }
                // With the column's spacing, 25 units between the note and the buttons.
                Item { width: 1; height: 25 - 2 * parent.spacing }
                KJButtonRow {
                    id: buttonRow
                    objectName: "buttonRow"
                    anchors.right: parent.right
                    KJPushButton {
                        id: okButton
                        objectName: "okButton"
                        fontSize: panel.bodyFontSize
                        width: Math.max(implicitWidth, cancelButton.implicitWidth)
                        onClicked: {
                            forceActiveFocus()
                            panel.changeLanguage = true
                            panel.close(1)
                        }
                    }
                    KJPushButton {
                        id: cancelButton
                        objectName: "cancelButton"
                        fontSize: panel.bodyFontSize
                        width: okButton.width
                        onClicked: {
                            forceActiveFocus()
                            panel.close(-1)
                        }
                    }
                }
            }
        }
    }
}
