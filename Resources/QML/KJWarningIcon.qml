import QtQuick 2.5

// The warning sign at the top of a warning's body, on the side where its lines begin.
Image {
    objectName: "warningIcon"
    source: "qrc:/Resources/Images/AppWarning.ico"
    width: 36
    height: 36
    anchors.left: parent.left
    anchors.leftMargin: 10
    y: 10
}
