import QtQuick 2.12

// The panel of every dialog: a titled box with a close button, centred in its overlay, that opens by
// growing its width and then its height and closes the other way round before it reports its result.
// Dialogs put their own content inside it.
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
        border.color: activeFocus ? "white" : "transparent"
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
}
