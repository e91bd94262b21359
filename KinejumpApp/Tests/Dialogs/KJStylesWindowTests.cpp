/*
 * Loads a QML scene of styled buttons and a combo box into a real window, then checks the sizes,
 * colours, opacity and visibility that the styles give their inner items. Lookups go through Part,
 * which relies on object names set in the scene for the controls and in the styles for their
 * parts.
 */
#include "EventPump.h"
#include "WindowTest.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace
{
const char* const kStyledControls = R"(
import QtQuick 2.5
import QtQuick.Controls 1.3
import "qrc:/Resources/QML"
Rectangle {
    width: 400; height: 200; color: "#4385ba"
    Column {
        KJPushButton { objectName: "plain"; text: "Save" }
        KJPushButton { objectName: "disabled"; text: "Save"; enabled: false }
        Button { objectName: "raised"; text: "Go"; style: KJPushButtonStyle { autoRaise: true } }
        Button { objectName: "raisedChecked"; text: "Go"; checkable: true; checked: true
                 style: KJPushButtonStyle { autoRaise: true } }
        ComboBox { objectName: "combo"; width: 120; model: ["Position", "Velocity"]; style: KJComboBoxStyle {} }
    }
})";

class KJStylesWindowTest : public ::testing::Test
{
protected:
    // Searches in two steps because the same part name occurs once in each button. Gives null when
    // either the control or the part is not found.
    QQuickItem* Part(const char* control, const char* part)
    {
        auto* item = view.rootObject()->findChild<QQuickItem*>(QString::fromLatin1(control));
        return item != nullptr ? item->findChild<QQuickItem*>(QString::fromLatin1(part)) : nullptr;
    }
    static QColor BorderColor(QQuickItem* rectangle)
    {
        // The border is a grouped property, so its colour needs QQmlProperty, which follows the
        // dotted path; QObject::property would not.
        return QQmlProperty::read(rectangle, QStringLiteral("border.color")).value<QColor>();
    }
    QQuickView view;
};
} // namespace

TEST_F(KJStylesWindowTest, ButtonsAndComboBoxesTakeTheDialogsLook)
{
    KAVRI_REQUIRE_WINDOW();
    // The view takes the component.
    auto* component = new QQmlComponent(view.engine(), &view);
    // The source comes from the string; the URL serves as the base for relative paths and as the
    // name in error messages.
    component->setData(kStyledControls, QUrl(QStringLiteral("qrc:/Tests/Styles.qml")));
    view.setContent(QUrl(), component, component->create());
    ASSERT_NE(view.rootObject(), nullptr) << qPrintable(component->errorString());
    view.show();
    ASSERT_TRUE(KavriTest::PumpUntil([&] { return Part("combo", "comboBoxLabel") != nullptr; }));

    QQuickItem* background = Part("plain", "pushButtonBackground");
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->isVisible()) << "not auto-raised: always framed";
    EXPECT_EQ(BorderColor(background), QColor(Qt::white));
    EXPECT_EQ(background->property("radius").toDouble(), 10);
    QQuickItem* label = Part("plain", "pushButtonLabel");
    auto* plain = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("plain"));
    // The style adds 30 to the label's width in total: a label 28 wide gives a button 58 wide.
    EXPECT_DOUBLE_EQ(plain->implicitWidth(), label->implicitWidth() + 30);
    EXPECT_DOUBLE_EQ(label->opacity(), 1.0);

    EXPECT_DOUBLE_EQ(Part("disabled", "pushButtonLabel")->opacity(), 0.25);
    // The border fades to its own alpha, not the label's 0.25: 0.19 to 0.21 passes.
    EXPECT_NEAR(BorderColor(Part("disabled", "pushButtonBackground")).alphaF(), 0.2, 0.01);

    EXPECT_FALSE(Part("raised", "pushButtonBackground")->isVisible()) << "auto-raised, not hovered";
    // Being checked is enough to show the frame of an auto-raised button, without hovering.
    EXPECT_TRUE(Part("raisedChecked", "pushButtonBackground")->isVisible());

    QQuickItem* combo = Part("combo", "comboBoxLabel");
    EXPECT_EQ(combo->property("text").toString(), "Position");
    EXPECT_EQ(combo->property("color").value<QColor>(), QColor(Qt::white));
    // Only the screenshot needs an exposed window, so this wait comes after the property checks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, KavriTest::Scaled(5000)));
    KavriTest::KeepScreenshot(view.grabWindow(), QStringLiteral("KJStyles"));
}
