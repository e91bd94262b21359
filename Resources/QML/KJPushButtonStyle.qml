import QtQuick 2.5
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3

// The dialogs' button look: the icon above the text, white, in a rounded frame that shows while the
// button is hovered, checked, or always when not auto-raised; darker while pressed, faded while disabled.
ButtonStyle {
    id: buttonStyle
    property color borderColor: "white"
    property int borderRadius: 10
    property bool autoRaise: false
    property int imageWidth: 32
    property int imageHeight: 32
    property real fontSize: 12
    property color backgroundColor: "transparent"

    padding.left: 3
    padding.right: 3
    padding.top: 3
    padding.bottom: 3

    label: Item {
        objectName: "pushButtonLabel"
        implicitWidth: Math.max(icon.visible ? icon.width : 0, text.visible ? text.implicitWidth : 0)
        implicitHeight: (icon.visible ? icon.height : 0) + (text.visible ? text.implicitHeight : 0)
        opacity: control.enabled ? 1 : 0.25
        Column {
            anchors.centerIn: parent
            Image {
                id: icon
                anchors.horizontalCenter: parent.horizontalCenter
                source: control.iconSource
                visible: control.iconSource != ""
                width: buttonStyle.imageWidth
                height: buttonStyle.imageHeight
                fillMode: Image.PreserveAspectFit
            }
            Text {
                id: text
                anchors.horizontalCenter: parent.horizontalCenter
                text: control.text
                visible: control.text !== ""
                color: "white"
                wrapMode: Text.NoWrap
                font.pointSize: buttonStyle.fontSize
            }
        }
    }

    background: Rectangle {
        objectName: "pushButtonBackground"
        radius: buttonStyle.borderRadius
        border.width: 1
        border.color: control.enabled ? buttonStyle.borderColor : Qt.rgba(1, 1, 1, 0.2)
        color: control.pressed ? "#005596" : buttonStyle.backgroundColor
        visible: (control.hovered && control.enabled) || !buttonStyle.autoRaise || control.checked
    }
}
