import QtQuick 2.5
import "qrc:/Resources/QML"

// The program's name, version and rights notice, centred; only the close button.
ZAppOverLay {
    ZAppDialog {
        id: panel
        color: "#0066b0"
        closeButtonIcon: "qrc:/Resources/Images/AppDialogClose.ico"
        property string applicationName
        property string versionText
        property string copyrightText

        // Nothing to accept: Enter closes it as Escape does.
        Keys.onReturnPressed: close(-1)
        Keys.onEnterPressed: close(-1)

        onVisibleChanged: {
            if (!visible)
                return
            // The widest line decides, whichever it is in the language.
            desiredWidth = Math.max(icon.width, logo.width, nameText.implicitWidth, version.implicitWidth,
                                    notice.implicitWidth) + 100
            desiredHeight = logo.height + nameText.implicitHeight + icon.height + version.implicitHeight
                    + notice.implicitHeight + 64
            startOpenAnimation()
        }

        Rectangle {
            color: "#4385ba"
            anchors.fill: parent
            anchors.topMargin: 35
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.bottomMargin: 1
            Column {
                anchors.centerIn: parent
                Image { id: logo; source: "qrc:/Resources/Images/KAVRILogo.png"; width: 88; height: 37; anchors.horizontalCenter: parent.horizontalCenter }
                Text { id: nameText; objectName: "applicationName"; text: panel.applicationName; color: "white"; font.pointSize: 24; font.italic: true; anchors.horizontalCenter: parent.horizontalCenter }
                Image { id: icon; source: "qrc:/Resources/Images/Kinejump.ico"; width: 48; height: 48; anchors.horizontalCenter: parent.horizontalCenter }
                Text { id: version; objectName: "versionText"; text: panel.versionText; color: "white"; font.pointSize: 14; anchors.horizontalCenter: parent.horizontalCenter }
                Item { width: 1; height: 10 }
                Text { id: notice; objectName: "copyrightText"; text: panel.copyrightText; color: "white"; font.pointSize: 10; anchors.horizontalCenter: parent.horizontalCenter }
            }
        }
    }
}
