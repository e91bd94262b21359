import QtQuick 2.12

// The translucent shade over the whole window behind a dialog; the view sizes it with the window. A focus
// scope, so that the dialog panel inside keeps the keyboard focus when the window hands it the focus.
FocusScope {
    id: overlay
    objectName: "zAppOverLay"
    focus: true
    clip: true

    default property alias content: shade.data
    property alias color: shade.color

    Rectangle {
        id: shade
        anchors.fill: parent
        color: "#BE000000"
    }
}
