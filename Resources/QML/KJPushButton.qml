import QtQuick 2.5

// The dialogs' push button: white text in a rounded white frame, darker while pressed, faded while
// disabled. Space, Enter and Return press it when it has the focus.
Rectangle {
    id: button
    property alias text: label.text
    property real fontSize: 12
    property color borderColor: "white"
    property color backgroundColor: "transparent"
    property int borderRadius: 10
    signal clicked()

    implicitWidth: label.implicitWidth + 30
    implicitHeight: label.implicitHeight + 6
    radius: borderRadius
    border.width: 1
    border.color: enabled ? borderColor : Qt.rgba(1, 1, 1, 0.2)
    color: area.pressed ? "#005596" : backgroundColor
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label.text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onSpacePressed: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    Text {
        id: label
        anchors.centerIn: parent
        color: "white"
        wrapMode: Text.NoWrap
        font.pointSize: button.fontSize
        opacity: button.enabled ? 1 : 0.25
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
