import QtQuick 2.5

// A row of the dialogs' buttons, all as tall as the tallest shown one: a script with a taller line box
// (Japanese, Thai) beside a Latin "OK" would otherwise give the row buttons of two heights, and the panel,
// sized for one of them, would touch the other.
Row {
    id: row
    spacing: 5
    readonly property real buttonHeight: {
        var tallest = 0
        for (var i = 0; i < children.length; ++i) {
            if (children[i].visible)
                tallest = Math.max(tallest, children[i].implicitHeight)
        }
        return tallest
    }

    Component.onCompleted: {
        for (var i = 0; i < children.length; ++i)
            children[i].height = Qt.binding(function() { return row.buttonHeight })
    }
}
