import QtQuick 2.5
import "qrc:/Resources/QML"

// The ten best scores of the selected challenge, highest first, and a Reset that asks before it closes
// with 0xBC5C01.
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        clip: true
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"

        readonly property int resetConfirmed: 0xBC5C01
        readonly property int maxRows: 10
        property string resetButtonText
        property string nameColumnText
        property string scoreColumnText
        readonly property real rowHeight: Math.ceil(rowMetrics.implicitHeight) + 8

        onVisibleChanged: {
            if (!visible)
                return
            confirmPrompt.visible = false
            nameColumnText = KJHighScoresData.GetNameColumnLabel()
            scoreColumnText = KJHighScoresData.GetScoreColumnLabel()
            resetButton.enabled = KJHighScoresData.count > 0
            desiredWidth = 640
            desiredHeight = KJHighScoresData.count > 0
                    ? 35 + 10 + list.headerItem.height + maxRows * rowHeight + 15 + resetButton.height + 10
                    : 448
            if (resetButton.enabled)
                resetButton.forceActiveFocus()
            startOpenAnimation()
        }

        Text {
            id: rowMetrics
            visible: false
            text: "Xg"
            font.pointSize: panel.bodyFontSize
        }

        Rectangle {
            id: body
            color: "#4385ba"
            anchors.fill: parent
            anchors.topMargin: 35
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.bottomMargin: 1

            Rectangle {
                id: table
                color: "white"
                anchors.top: parent.top
                anchors.topMargin: 10
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.bottom: resetButton.top
                anchors.bottomMargin: 15
                clip: true

                ListView {
                    id: list
                    objectName: "scoreList"
                    anchors.fill: parent
                    // The rows the program holds, whenever the dialog shows.
                    model: KJHighScoresData
                    interactive: false
                    // Sized by its own bindings: the dialog reads its height before the first layout.
                    header: Item {
                        width: list.width
                        height: nameHeader.implicitHeight + 4
                        // A row, so that the columns change sides with the reading direction.
                        Row {
                            width: parent.width
                            Text {
                                id: nameHeader
                                objectName: "nameColumnLabel"
                                width: parent.width / 2
                                horizontalAlignment: Text.AlignHCenter
                                text: panel.nameColumnText
                                color: "#395B95"
                                font.pointSize: panel.titleFontSize
                                font.bold: true
                            }
                            Text {
                                objectName: "scoreColumnLabel"
                                width: parent.width / 2
                                horizontalAlignment: Text.AlignHCenter
                                text: panel.scoreColumnText
                                color: "#395B95"
                                font.pointSize: panel.titleFontSize
                                font.bold: true
                            }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 4
                            color: "#F8AA45"
                        }
                    }
                    delegate: Rectangle {
                        objectName: "scoreRow" + index
                        width: list.width
                        height: panel.rowHeight
                        color: "#FFE7C4"
                        property string rowName: name
                        property string rowScore: score
                        Row {
                            anchors.fill: parent
                            Text {
                                objectName: "nameCell"
                                width: parent.width / 2
                                anchors.verticalCenter: parent.verticalCenter
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                text: name
                                color: "#395D98"
                                font.pointSize: panel.bodyFontSize
                            }
                            Text {
                                objectName: "scoreCell"
                                width: parent.width / 2
                                anchors.verticalCenter: parent.verticalCenter
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                text: score
                                color: "#395D98"
                                font.pointSize: panel.bodyFontSize
                            }
                        }
                    }
                }
            }

            KJPushButton {
                id: resetButton
                objectName: "resetButton"
                text: panel.resetButtonText
                fontSize: panel.bodyFontSize
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                onClicked: {
                    var top = resetButton.mapToItem(panel, resetButton.width / 2, 0)
                    confirmPrompt.attachPoint = Qt.point(top.x, top.y)
                    confirmPrompt.visible = true
                }
            }
        }

        ZAppConfirmationPopupPrompt {
            id: confirmPrompt
            objectName: "confirmResetPrompt"
            menuItemFontSize: panel.bodyFontSize
            onConfirmed: {
                visible = false
                panel.close(panel.resetConfirmed)
            }
            onCanceled: {
                visible = false
                resetButton.forceActiveFocus()
            }
        }
    }
}
