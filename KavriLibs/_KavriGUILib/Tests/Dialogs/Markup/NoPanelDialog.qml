import QtQuick 2.12
import "qrc:/Resources/QML"

ZAppOverLay {
    Rectangle { objectName: "notAPanel"; width: 10; height: 10 }
}
