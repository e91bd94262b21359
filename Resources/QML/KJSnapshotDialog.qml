import QtQml 2.2
import QtQuick 2.5
import QtQuick.Controls 1.3
import com.Kinejump.SnapshotData 1.0
import "qrc:/Resources/QML"

// The journal: one snapshot at a time between Previous and Next, and a tool bar to save, print, copy or
// delete the one shown. Deleting asks first.
ZAppOverLay {
    id: overlay
    ZAppDialog {
        id: panel
        color: "#0066b0"
        clip: true
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"

        signal updateSnapshotCount()
        property string previousSnapshotTooltip
        property string nextSnapshotTooltip
        property string saveSnapshotTooltip
        property string printSnapshotTooltip
        property string copySnapshotTooltip
        property string deleteSnapshotTooltip
        property string emptyJournal
        property bool isEmpty: list.count === 0
        readonly property bool isMobile: Qt.platform.os === "ios" || Qt.platform.os === "android"
        readonly property int margin: 10
        readonly property int imageWidth: 800
        readonly property int imageHeight: 600

        // The snapshots the program holds, as the list's rows.
        SnapshotData { id: snapshotData }

        function showEmptyJournal() {
            emptyFrame.visible = true
            emptySlide.start()
        }

        onVisibleChanged: {
            if (!visible)
                return
            deletePrompt.visible = false
            desiredWidth = imageWidth + previousButton.width + nextButton.width + 2 * 4 + 2 * margin
            desiredHeight = Math.ceil((imageHeight + 35 + 2 * margin + toolBar.height + 2) / 2) * 2
            startOpenAnimation()
        }
        onOpenAnimationStopped: {
            if (list.count === 0) {
                showEmptyJournal()
                return
            }
            list.positionViewAtEnd()
            list.currentIndex = list.count - 1
        }

        Rectangle {
            id: body
            color: "#bbbbbb"
            anchors.fill: parent
            anchors.topMargin: 35
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.bottomMargin: toolBar.height + 1

            Row {
                anchors.centerIn: parent
                spacing: 4
                Button {
                    id: previousButton
                    objectName: "previousButton"
                    anchors.verticalCenter: parent.verticalCenter
                    iconSource: "qrc:/Resources/Images/AppJournalPreviousSnap.ico"
                    tooltip: panel.previousSnapshotTooltip
                    Accessible.name: tooltip
                    enabled: !panel.isEmpty && list.count > 1 && list.currentIndex > 0
                    activeFocusOnTab: true
                    style: KJPushButtonStyle { autoRaise: true; backgroundColor: "#4385ba" }
                    onClicked: list.decrementCurrentIndex()
                }
                ListView {
                    id: list
                    objectName: "snapshotList"
                    width: panel.imageWidth
                    height: panel.imageHeight
                    orientation: ListView.Horizontal
                    spacing: 25
                    clip: true
                    model: snapshotData
                    snapMode: ListView.SnapOneItem
                    highlightRangeMode: ListView.StrictlyEnforceRange
                    preferredHighlightBegin: 0
                    preferredHighlightEnd: width
                    highlightMoveDuration: 400
                    // A snapshot added is shown at once; a deletion keeps the neighbour in view.
                    property int knownCount: 0
                    onCountChanged: {
                        if (count > knownCount)
                            currentIndex = count - 1
                        knownCount = count
                    }
                    delegate: Image {
                        width: panel.imageWidth
                        height: panel.imageHeight
                        sourceSize.width: panel.imageWidth
                        sourceSize.height: panel.imageHeight
                        fillMode: Image.PreserveAspectFit
                        asynchronous: false
                        cache: false
                        source: model.source
                    }
                }
                Button {
                    id: nextButton
                    objectName: "nextButton"
                    anchors.verticalCenter: parent.verticalCenter
                    iconSource: "qrc:/Resources/Images/AppJournalNextSnap.ico"
                    tooltip: panel.nextSnapshotTooltip
                    Accessible.name: tooltip
                    enabled: !panel.isEmpty && list.count > 1 && list.currentIndex < list.count - 1
                    activeFocusOnTab: true
                    style: KJPushButtonStyle { autoRaise: true; backgroundColor: "#4385ba" }
                    onClicked: list.incrementCurrentIndex()
                }
            }

            Rectangle {
                id: emptyFrame
                objectName: "emptyJournalFrame"
                visible: false
                anchors.horizontalCenter: parent.horizontalCenter
                y: 5
                width: emptyText.implicitWidth + 40
                height: emptyText.implicitHeight + 20
                radius: 8
                color: "white"
                Text {
                    id: emptyText
                    objectName: "emptyJournalText"
                    anchors.centerIn: parent
                    text: panel.emptyJournal
                    color: "#0066b0"
                    font.pointSize: panel.bodyFontSize
                }
                NumberAnimation on y { id: emptySlide; running: false; from: -emptyFrame.height; to: 5; duration: 450 }
            }
        }

        Rectangle {
            id: toolBar
            color: "#0066b0"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 1
            // Fixed, so that the dialog's height is known before the tools are laid out.
            height: 32 + 2 * 3 + 10 + (Qt.platform.os === "osx" ? 20 : 0)

            Row {
                id: tools
                anchors.centerIn: parent
                spacing: 10
                Button {
                    id: saveButton
                    objectName: "saveButton"
                    iconSource: "qrc:/Resources/Images/AppJournalSave.ico"
                    tooltip: panel.saveSnapshotTooltip
                    Accessible.name: tooltip
                    visible: !panel.isMobile
                    enabled: !panel.isEmpty
                    activeFocusOnTab: true
                    style: KJPushButtonStyle { autoRaise: true }
                    onClicked: snapshotData.SaveSnapshot(list.currentIndex)
                }
                Button {
                    id: printButton
                    objectName: "printButton"
                    iconSource: "qrc:/Resources/Images/AppJournalPrint.ico"
                    tooltip: panel.printSnapshotTooltip
                    Accessible.name: tooltip
                    visible: !panel.isMobile
                    enabled: !panel.isEmpty
                    activeFocusOnTab: true
                    style: KJPushButtonStyle { autoRaise: true }
                    onClicked: snapshotData.PrintSnapshot(list.currentIndex)
                }
                Button {
                    id: copyButton
                    objectName: "copyButton"
                    iconSource: "qrc:/Resources/Images/AppJournalCopy.ico"
                    tooltip: panel.copySnapshotTooltip
                    Accessible.name: tooltip
                    visible: !panel.isMobile
                    enabled: !panel.isEmpty
                    activeFocusOnTab: true
                    style: KJPushButtonStyle { autoRaise: true }
                    onClicked: snapshotData.CopySnapshotToClipboard(list.currentIndex)
                }
                Button {
                    id: shareButton
                    objectName: "shareButton"
                    iconSource: "qrc:/Resources/Images/AppShare.ico"
                    visible: panel.isMobile
                    enabled: !panel.isEmpty
                    style: KJPushButtonStyle { autoRaise: true }
                    onClicked: snapshotData.ShareSnapshot(list.currentIndex, mapToItem(overlay, 0, 0, width, height))
                }
                Button {
                    id: deleteButton
                    objectName: "deleteButton"
                    iconSource: "qrc:/Resources/Images/AppJournalDelete.ico"
                    tooltip: panel.deleteSnapshotTooltip
                    Accessible.name: tooltip
                    enabled: !panel.isEmpty
                    activeFocusOnTab: true
                    style: KJPushButtonStyle { autoRaise: true }
                    onClicked: {
                        deletePrompt.attachPoint = deleteButton.mapToItem(panel, deleteButton.width / 2, 0)
                        deletePrompt.visible = true
                    }
                }
            }
        }

        ZAppConfirmationPopupPrompt {
            id: deletePrompt
            objectName: "confirmDeletePrompt"
            onConfirmed: {
                var index = list.currentIndex
                if (index >= 0 && index < list.count) {
                    snapshotData.DeleteSnapshot(index)
                    // The last one gone, its neighbour before it is shown.
                    list.currentIndex = Math.min(index, list.count - 1)
                    if (list.count === 0)
                        panel.showEmptyJournal()
                    panel.updateSnapshotCount()
                }
                visible = false
                panel.forceActiveFocus()
            }
            onCanceled: {
                visible = false
                panel.forceActiveFocus()
            }
        }
    }
}
