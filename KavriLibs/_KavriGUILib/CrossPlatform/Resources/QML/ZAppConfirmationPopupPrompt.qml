import QtQuick 2.12

// A small two-entry menu that asks before a destructive command: the confirm entry above the cancel
// entry, with a pointer at its bottom edge towards `attachPoint` (in the parent's co-ordinates). The
// caller sets the point, shows it, and hides it again on either signal.
Item {
    id: prompt
    objectName: "zAppConfirmationPopupPrompt"
    visible: false
    z: 100

    property string confirmText
    property string cancelText
    property real menuItemFontSize: 14
    property point attachPoint: Qt.point(0, 0)
    property real menuWidth: Math.max(confirmLabel.implicitWidth, cancelLabel.implicitWidth) + 2 * 12
    property real menuHeight: 2 * itemHeight + 1
    readonly property real itemHeight: Math.max(confirmLabel.implicitHeight, cancelLabel.implicitHeight) + 2 * 8
    readonly property real pointerSize: 8

    signal confirmed()
    signal canceled()

    width: menuWidth
    height: menuHeight + pointerSize
    x: attachPoint.x - width / 2
    y: attachPoint.y - height

    onVisibleChanged: if (visible) confirmEntry.forceActiveFocus()
    Keys.onEscapePressed: {
        event.accepted = true
        prompt.canceled()
    }

    Rectangle {
        id: menu
        width: prompt.menuWidth
        height: prompt.menuHeight
        radius: 4
        color: "white"
        border.color: "#395B95"
        border.width: 1

        Column {
            anchors.fill: parent
            Rectangle {
                id: confirmEntry
                objectName: "confirmEntry"
                width: parent.width
                height: prompt.itemHeight
                radius: 4
                color: confirmArea.containsMouse || activeFocus ? "#FFE7C4" : "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.MenuItem
                Accessible.name: confirmLabel.text
                Accessible.onPressAction: prompt.confirmed()
                Keys.onReturnPressed: prompt.confirmed()
                Keys.onEnterPressed: prompt.confirmed()
                Keys.onSpacePressed: prompt.confirmed()
                Keys.onDownPressed: cancelEntry.forceActiveFocus()
                Text {
                    id: confirmLabel
                    anchors.centerIn: parent
                    text: prompt.confirmText
                    color: "#C00000"
                    font.pointSize: prompt.menuItemFontSize
                }
                MouseArea {
                    id: confirmArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: prompt.confirmed()
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: "#395B95"
            }
            Rectangle {
                id: cancelEntry
                objectName: "cancelEntry"
                width: parent.width
                height: prompt.itemHeight
                radius: 4
                color: cancelArea.containsMouse || activeFocus ? "#FFE7C4" : "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.MenuItem
                Accessible.name: cancelLabel.text
                Accessible.onPressAction: prompt.canceled()
                Keys.onReturnPressed: prompt.canceled()
                Keys.onEnterPressed: prompt.canceled()
                Keys.onSpacePressed: prompt.canceled()
                Keys.onUpPressed: confirmEntry.forceActiveFocus()
                Text {
                    id: cancelLabel
                    anchors.centerIn: parent
                    text: prompt.cancelText
                    color: "#395B95"
                    font.pointSize: prompt.menuItemFontSize
                }
                MouseArea {
                    id: cancelArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: prompt.canceled()
                }
            }
        }
    }

    // The pointer towards the attach point.
    Rectangle {
        width: prompt.pointerSize * 1.5
        height: width
        rotation: 45
        color: "white"
        border.color: "#395B95"
        border.width: 1
        x: (prompt.width - width) / 2
        y: prompt.menuHeight - height / 2 - 1
        z: -1
    }
}
