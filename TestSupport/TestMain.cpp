#include <QCoreApplication>
#include <gtest/gtest.h>

// Every test program gets the application object that Qt timers and events need. CTest starts one
// process per test, so the lighter core application keeps that start cheap.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
