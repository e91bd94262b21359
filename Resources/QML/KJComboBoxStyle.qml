import QtQuick 2.5
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

// The dialogs' combo box: the current text in white on a transparent, white-framed rounded box.
ComboBoxStyle {
    id: comboStyle
    property real fontSize: 12

    label: Text {
        objectName: "comboBoxLabel"
        text: control.currentText
        color: "white"
        verticalAlignment: Text.AlignVCenter
        font.pointSize: comboStyle.fontSize
    }
    background: Rectangle {
        color: "transparent"
        radius: 10
        border.width: 1
        border.color: "white"
    }
}
