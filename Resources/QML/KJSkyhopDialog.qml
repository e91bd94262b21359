import QtQml 2.2
import QtQuick 2.5
import com.Kinejump.SkyhopDialogData 1.0
import "qrc:/Resources/QML"

// The wireless interfaces and sensors seen over Bluetooth, refreshed while the dialog is open; while the
// list is empty a sentence says whether the search goes on, found nothing or cannot run. Clicking one
// connects it: the dialog then closes with -1, or with FailedToConnect when that failed.
ZAppOverLay {
    ZAppDialog {
        id: skyhopDialog
        color: "#0066b0"
        clip: true
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"

        property string deviceColumnText
        property string connecting
        // In place of an empty list: searching, nothing found, or why nothing can be found.
        property string statusText

        function refresh() {
            var current = list.currentIndex
            skyhopData.UpdateDeviceList()
            statusText = skyhopData.GetStatusText()
            // The same position, which may now hold another device.
            list.currentIndex = current < list.count ? current : -1
        }

        function choose(index) {
            if (index < 0 || index >= list.count || connectingPanel.visible)
                return
            refreshTimer.stop()
            list.currentIndex = index
            connectingPanel.visible = true
        }

        // The devices on offer, as the list's rows.
        SkyhopDialogData {
            id: skyhopData
            objectName: "skyhopData"
            Component.onCompleted: {
                skyhopDialog.refresh()
                skyhopDialog.deviceColumnText = GetTitleString()
            }
        }

        onVisibleChanged: {
            if (!visible)
                return
            desiredWidth = 360
            desiredHeight = 400
            list.forceActiveFocus()
            startOpenAnimation()
        }

        Timer {
            id: refreshTimer
            interval: 1500
            repeat: true
            running: true
            onTriggered: skyhopDialog.refresh()
        }

        Rectangle {
            color: "#4385ba"
            anchors.fill: parent
            anchors.topMargin: 35
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.bottomMargin: 1

            Rectangle {
                color: "white"
                anchors.fill: parent
                anchors.margins: 10
                clip: true

                ListView {
                    id: list
                    objectName: "deviceList"
                    anchors.fill: parent
                    model: skyhopData
                    currentIndex: -1
                    activeFocusOnTab: true
                    Accessible.role: Accessible.List
                    Accessible.name: skyhopDialog.deviceColumnText
                    Keys.onReturnPressed: skyhopDialog.choose(currentIndex)
                    Keys.onEnterPressed: skyhopDialog.choose(currentIndex)
                    Keys.onSpacePressed: skyhopDialog.choose(currentIndex)
                    header: Column {
                        width: list.width
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: skyhopDialog.deviceColumnText
                            color: "#395B95"
                            font.pointSize: skyhopDialog.titleFontSize
                            font.bold: true
                        }
                        Rectangle {
                            width: parent.width
                            height: 4
                            color: "#F8AA45"
                        }
                    }
                    delegate: Rectangle {
                        objectName: "deviceRow" + index
                        property string deviceName: name
                        width: list.width
                        height: rowText.implicitHeight + 10
                        color: ListView.isCurrentItem ? "#F8A945" : "#FFE7C4"
                        Accessible.role: Accessible.ListItem
                        Accessible.name: name
                        Text {
                            id: rowText
                            anchors.centerIn: parent
                            text: name
                            color: "#3B5C96"
                            font.pointSize: skyhopDialog.bodyFontSize
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: skyhopDialog.choose(index)
                        }
                    }
                }

                Text {
                    objectName: "statusText"
                    visible: text !== ""
                    text: skyhopDialog.statusText
                    anchors.centerIn: parent
                    width: parent.width - 20
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    color: "#3B5C96"
                    font.pointSize: skyhopDialog.bodyFontSize
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Rectangle {
            id: connectingPanel
            objectName: "connectingPanel"
            visible: false
            color: "#4385ba"
            border.color: "white"
            border.width: 1
            radius: 6
            anchors.centerIn: parent
            width: connectingText.implicitWidth + 40
            height: connectingText.implicitHeight + 30
            onVisibleChanged: {
                if (!visible)
                    return
                skyhopDialog.closeButtonEnabled = false
                connectTimer.start()
            }
            Text {
                id: connectingText
                anchors.centerIn: parent
                text: skyhopDialog.connecting
                color: "white"
                font.pointSize: skyhopDialog.bodyFontSize
            }
        }

        // Lets the "Connecting..." panel paint before the connection blocks the event loop.
        Timer {
            id: connectTimer
            interval: 200
            repeat: false
            onTriggered: skyhopDialog.close(skyhopData.ConnectToSkyhop(list.currentIndex)
                                            ? -1 : SkyhopDialogData.FailedToConnect)
        }
    }
}
