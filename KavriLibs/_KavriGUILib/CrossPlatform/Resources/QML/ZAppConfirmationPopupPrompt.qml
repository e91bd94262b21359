import QtQuick 2.5

// A small menu of two entries that asks before a destructive command: the confirming entry first, then
// the cancelling one. Its owner places it (attachPoint is the point it hangs from, in its parent) and
// shows it.
Rectangle {
    id: prompt
    property string confirmText
    property string cancelText
    property real menuItemFontSize: 14
    property point attachPoint: Qt.point(0, 0)
    property real menuWidth: Math.max(confirmLabel.implicitWidth, cancelLabel.implicitWidth) + 30
    property real menuHeight: confirmLabel.implicitHeight + cancelLabel.implicitHeight + 30

    signal confirmed()
    signal canceled()

    visible: false
    z: 100
    width: menuWidth
    height: menuHeight
    x: attachPoint.x - width / 2
    y: attachPoint.y - height
    radius: 6
    color: "white"
    border.color: "#173F83"
    border.width: 1

    onVisibleChanged: if (visible) confirmItem.forceActiveFocus()
    Keys.onEscapePressed: { event.accepted = true; prompt.canceled() }

    Column {
        anchors.fill: parent
        anchors.margins: 5
        Rectangle {
            id: confirmItem
            objectName: "confirmItem"
            width: parent.width
            height: confirmLabel.implicitHeight + 10
            radius: 4
            color: confirmArea.containsMouse || activeFocus ? "#d8e4f2" : "transparent"
            activeFocusOnTab: true
            Accessible.role: Accessible.MenuItem
            Accessible.name: prompt.confirmText
            Keys.onReturnPressed: prompt.confirmed()
            Keys.onEnterPressed: prompt.confirmed()
            Keys.onSpacePressed: prompt.confirmed()
            Keys.onDownPressed: cancelItem.forceActiveFocus()
            Text {
                id: confirmLabel
                anchors.centerIn: parent
                text: prompt.confirmText
                color: "#c00000"
                font.pointSize: prompt.menuItemFontSize
            }
            MouseArea { id: confirmArea; anchors.fill: parent; hoverEnabled: true; onClicked: prompt.confirmed() }
        }
        Rectangle {
            id: cancelItem
            objectName: "cancelItem"
            width: parent.width
            height: cancelLabel.implicitHeight + 10
            radius: 4
            color: cancelArea.containsMouse || activeFocus ? "#d8e4f2" : "transparent"
            activeFocusOnTab: true
            Accessible.role: Accessible.MenuItem
            Accessible.name: prompt.cancelText
            Keys.onReturnPressed: prompt.canceled()
            Keys.onEnterPressed: prompt.canceled()
            Keys.onSpacePressed: prompt.canceled()
            Keys.onUpPressed: confirmItem.forceActiveFocus()
            Text {
                id: cancelLabel
                anchors.centerIn: parent
                text: prompt.cancelText
                color: "#173F83"
                font.pointSize: prompt.menuItemFontSize
            }
            MouseArea { id: cancelArea; anchors.fill: parent; hoverEnabled: true; onClicked: prompt.canceled() }
        }
    }
}
