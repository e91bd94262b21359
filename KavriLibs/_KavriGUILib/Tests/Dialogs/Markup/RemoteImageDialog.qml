import QtQuick 2.12
import "qrc:/Resources/QML"

// Markup that names a picture on the network; the dialog's engine must not fetch it.
ZAppOverLay {
    ZAppDialog {
        Image { objectName: "remoteImage"; source: "http://127.0.0.1:9/picture.png" }
    }
}
