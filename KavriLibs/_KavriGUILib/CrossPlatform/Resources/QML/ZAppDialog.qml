import QtQuick 2.12
import QtQuick.Window 2.12

// The panel of every dialog: a titled box with a close button, centred in its overlay, that opens by
// growing its width and then its height and closes the other way round before it reports its result.
// Dialogs put their own content inside it. The panel frames the item the keyboard is on while the keyboard
// moves the focus, and marks the dialog's default button.
Rectangle {
    id: panel
    objectName: "zAppDialog"
    visible: false
    focus: true
    width: 1
    height: 1
    anchors.centerIn: parent
    color: "#1d3f73"
    border.color: "white"
    border.width: 2
    radius: 6
    clip: true

    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    // Real numbers, so that the scaled sizes keep their fractions.
    property real titleFontSize: 12
    property real bodyFontSize: 12
    property int finalResult: -1
    property bool isIgnoringEscapeKey: false
    property int minimumSpacingBetweenTitleAndButton: 20
    property alias title: titleText.text
    property alias desiredWidth: widthOpening.to
    property alias desiredHeight: heightOpening.to
    property alias closeButtonStyle: closeButton.buttonStyle
    property alias closeButtonIcon: closeIcon.source
    property alias closeButtonWidth: closeButton.width
    property alias closeButtonVisible: closeButton.visible
    property alias closeButtonEnabled: closeButton.enabled
    // Set by the window while the keyboard moves the focus (Tab, the arrows) and cleared by a click, as the
    // toolkit's widgets show their focus; a dialog opened from the keyboard starts with it.
    property bool keyboardFocusVisible: false
    // The dialog's default button, which its focus starts on or Return in its field presses: marked while
    // it can be pressed.
    property Item defaultButton: null
    property color focusFrameColor: "#F8A945"
    // The item the frame goes round: the current row of a focused list.
    readonly property Item keyboardFocusItem: {
        var item = Window.activeFocusItem
        if (item === null || item === panel || !holds(item))
            return null
        if (item.currentItem !== undefined && item.currentItem !== null)
            return item.currentItem
        return item
    }
    // The room the window leaves the panel: dialogs wrap their texts to fit it.
    readonly property real maximumWidth: parent ? parent.width : 0
    readonly property real maximumHeight: parent ? parent.height : 0

    signal done(int result)
    signal close(int result)
    signal startOpenAnimation()
    signal openAnimationStarted()
    signal openAnimationStopped()
    signal closeAnimationStarted()
    signal closeAnimationStopped()

    function holds(item) {
        for (var up = item; up; up = up.parent) {
            if (up === panel)
                return true
        }
        return false
    }

    function place(mark, item, margin) {
        if (item === null)
            return
        var corner = mapFromItem(item, 0, 0)
        mark.x = corner.x - margin
        mark.y = corner.y - margin
        mark.width = item.width + 2 * margin
        mark.height = item.height + 2 * margin
        var radius = item.borderRadius !== undefined ? item.borderRadius : item.radius !== undefined ? item.radius : 2
        mark.radius = radius + margin
    }

    // The window calls it before each frame, so that the marks follow their items through the animations.
    function placeMarks() {
        place(focusFrame, keyboardFocusItem, focusFrame.margin)
        place(defaultMark, defaultButton, 0)
    }

    onKeyboardFocusItemChanged: placeMarks()
    onDefaultButtonChanged: placeMarks()
    onKeyboardFocusVisibleChanged: placeMarks()

    onStartOpenAnimation: {
        if (opening.running)
            return
        var needed = titleText.implicitWidth + closeButton.width + 12
        if (desiredWidth < needed)
            desiredWidth = needed + minimumSpacingBetweenTitleAndButton
        if (maximumWidth > 0)
            desiredWidth = Math.min(desiredWidth, maximumWidth)
        if (maximumHeight > 0)
            desiredHeight = Math.min(desiredHeight, maximumHeight)
        opening.start()
    }

    onClose: {
        finalResult = result
        opening.stop()
        closing.start()
    }

    Keys.onEscapePressed: {
        event.accepted = true
        if (!isIgnoringEscapeKey)
            close(-1)
    }

    SequentialAnimation {
        id: opening
        onStarted: panel.openAnimationStarted()
        onStopped: panel.openAnimationStopped()
        NumberAnimation { id: widthOpening; target: panel; property: "width"; from: 1; duration: 250 }
        NumberAnimation { id: heightOpening; target: panel; property: "height"; from: 1; duration: 250 }
    }

    SequentialAnimation {
        id: closing
        onStarted: panel.closeAnimationStarted()
        onStopped: panel.closeAnimationStopped()
        NumberAnimation { target: panel; property: "height"; to: 1; duration: 250 }
        NumberAnimation { target: panel; property: "width"; to: 1; duration: 250 }
        ScriptAction { script: panel.done(panel.finalResult) }
    }

    Text {
        id: titleText
        anchors.left: parent.left
        anchors.leftMargin: 10
        // Centred on the close button, unless a script's tall line box would then start above the panel.
        anchors.top: parent.top
        anchors.topMargin: Math.max(0, closeButton.anchors.topMargin + (closeButton.height - height) / 2)
        font.bold: true
        font.pointSize: panel.titleFontSize
        color: "white"
        visible: text !== ""
    }

    Rectangle {
        id: closeButton
        objectName: "zAppDialogCloseButton"
        // "cross" draws the cross when no icon is given; "none" draws nothing but the icon.
        property string buttonStyle: "cross"
        width: 24
        height: 24
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.top: parent.top
        anchors.topMargin: 2
        radius: 4
        color: closeArea.pressed ? "#50ffffff" : "transparent"
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Close")
        Accessible.onPressAction: panel.close(-1)
        Keys.onSpacePressed: panel.close(-1)
        Keys.onReturnPressed: panel.close(-1)
        Keys.onEnterPressed: panel.close(-1)

        Image {
            id: closeIcon
            anchors.centerIn: parent
            fillMode: Image.PreserveAspectFit
            width: parent.width - 4
            height: parent.height - 4
        }
        Text {
            anchors.centerIn: parent
            visible: closeIcon.status !== Image.Ready && closeButton.buttonStyle === "cross"
            text: "\u00d7"
            color: "white"
            font.pixelSize: 18
            font.bold: true
        }
        MouseArea {
            id: closeArea
            anchors.fill: parent
            onClicked: panel.close(-1)
        }
    }

    Rectangle {
        id: defaultMark
        objectName: "zAppDialogDefaultMark"
        z: 999
        visible: panel.defaultButton !== null && panel.defaultButton.visible && panel.defaultButton.enabled
        color: Qt.rgba(1, 1, 1, 0.2)
        border.color: "white"
        border.width: 2
    }

    Rectangle {
        id: focusFrame
        objectName: "zAppDialogFocusFrame"
        readonly property real margin: 2
        z: 1000
        visible: panel.keyboardFocusVisible && panel.keyboardFocusItem !== null && panel.keyboardFocusItem.visible
        color: "transparent"
        border.color: panel.focusFrameColor
        border.width: 2
    }
}
