import QtQuick 2.5
import QtQuick.Controls 1.3

// The dialogs' push button: KJPushButtonStyle with 15 units of room beside the text. Space, Enter and
// Return press it when it has the focus.
Button {
    id: button
    property real fontSize: 12
    property color borderColor: "white"
    property color backgroundColor: "transparent"
    property int borderRadius: 10

    activeFocusOnTab: true
    activeFocusOnPress: false
    style: KJPushButtonStyle {
        fontSize: button.fontSize
        borderColor: button.borderColor
        backgroundColor: button.backgroundColor
        borderRadius: button.borderRadius
        padding.left: 15
        padding.right: 15
    }
    Keys.onSpacePressed: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
}
