import QtQuick 2.5
import "qrc:/Resources/QML"

// Ten pictures of challenges in two rows of five; clicking one picks it and closes with its index.
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        clip: true
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"

        readonly property int buttonCount: 10
        readonly property int spacing: 25
        readonly property int margin: 30
        property int checkedIndex: -1

        function pick(index) {
            checkedIndex = index
            KJProfilePickerData.SetCurrentProfileIndex(index)
            close(index)
        }

        onVisibleChanged: {
            if (!visible)
                return
            var current = KJProfilePickerData.GetCurrentProfileIndex()
            checkedIndex = current >= 0 && current < buttonCount ? current : -1
            var first = buttons.itemAt(0)
            desiredWidth = 5 * first.width + margin + margin + 4 * spacing
            desiredHeight = 2 * first.height + 35 + margin + margin + spacing
            buttons.itemAt(checkedIndex >= 0 ? checkedIndex : 0).forceActiveFocus()
            startOpenAnimation()
        }

        Rectangle {
            color: "#4385ba"
            anchors.fill: parent
            anchors.topMargin: 35

            Grid {
                x: panel.margin
                y: panel.margin
                columns: 5
                spacing: panel.spacing
                Repeater {
                    id: buttons
                    // One row per button, each with the picture of its profile.
                    model: KJProfilePickerData
                    Rectangle {
                        id: button
                        objectName: "profileButton" + (index + 1)
                        property alias source: picture.source
                        readonly property bool checked: panel.checkedIndex === index
                        width: 128 + 2 * 3
                        height: 128 + label.implicitHeight + 3 * 3
                        // Raised only on hover, while checked or while it has the keyboard.
                        readonly property bool raised: area.containsMouse || checked || activeFocus
                        radius: 10
                        color: !raised ? "transparent" : area.pressed ? "#005596" : "#4385ba"
                        border.width: raised ? 1 : 0
                        border.color: "white"
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: label.text
                        Accessible.checkable: true
                        Accessible.checked: checked
                        Accessible.onPressAction: panel.pick(index)
                        Keys.onSpacePressed: panel.pick(index)
                        Keys.onReturnPressed: panel.pick(index)
                        Keys.onEnterPressed: panel.pick(index)
                        Keys.onLeftPressed: if (index > 0) buttons.itemAt(index - 1).forceActiveFocus()
                        Keys.onRightPressed: if (index < panel.buttonCount - 1) buttons.itemAt(index + 1).forceActiveFocus()
                        Keys.onUpPressed: if (index >= 5) buttons.itemAt(index - 5).forceActiveFocus()
                        Keys.onDownPressed: if (index < 5) buttons.itemAt(index + 5).forceActiveFocus()

                        Image {
                            id: picture
                            x: 3
                            y: 3
                            width: 128
                            height: 128
                            sourceSize.width: 128
                            sourceSize.height: 128
                            fillMode: Image.PreserveAspectFit
                            source: model.icon
                        }
                        Text {
                            id: label
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.top: picture.bottom
                            anchors.topMargin: 3
                            text: index + 1
                            color: "white"
                            font.pointSize: panel.bodyFontSize
                        }
                        MouseArea {
                            id: area
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: panel.pick(index)
                        }
                    }
                }
            }
        }
    }
}
