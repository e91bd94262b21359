#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

// The test programs of libraries that draw get the application object that widgets need, and one fixed
// font, so that measured text is the same whatever the machine's desktop settings say.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
