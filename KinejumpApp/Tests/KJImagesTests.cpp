/*
 * Loads the listed icons and pictures from the program's built-in resources and looks more closely
 * at the size of the logo and the fading of one disabled icon.
 */
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

TEST(KJImagesTest, TheWindowsAndDialogsImagesLoad)
{
    for (const char* name : {"Kinejump.ico",
                             "AppDocument.ico",
                             "AppDocument_Disabled.ico",
                             "HighScores.ico",
                             "HighScores_Disabled.ico",
                             "AppShowJournal.ico",
                             "AppShowJournal_Disabled.ico",
                             "AppAbout.ico",
                             "AppAbout_Disabled.ico",
                             "AppWarning.ico",
                             "AppDialogClose.ico",
                             "KAVRILogo.png",
                             "VANmotion.ico",
                             "Glidecart.ico",
                             "Vexomotion.ico",
                             "WirelessBLEConnected.ico",
                             "VANmotionDisconnect.ico",
                             "GlidecartDisconnect.ico",
                             "VexomotionDisconnect.ico",
                             "WirelessBLEDisconnected.ico",
                             "AppRecord.ico",
                             "AppRecordStop.ico",
                             "AppRecordDisabled.ico",
                             "PickProfile.ico",
                             "PickProfile_Disabled.ico",
                             "NewUser.ico",
                             "NewUser_Disabled.ico",
                             "AppSnapshot.ico",
                             "AppSnapshot_Disabled.ico",
                             "AppShare.ico",
                             "AppShare_Disabled.ico"})
    {
        // The ":/" prefix makes Qt read from the compiled-in resources, not from the disk. A name
        // that is not there, or a format for which no image plugin is found, gives a null image
        // and no other error. As the check does not end the test, one run reports every name that
        // fails.
        const QImage image(QStringLiteral(":/Resources/Images/") + QString::fromLatin1(name));
        EXPECT_FALSE(image.isNull()) << name;
    }
    const QImage logo(QStringLiteral(":/Resources/Images/KAVRILogo.png"));
    EXPECT_EQ(logo.size(), QSize(88, 37));
    const QImage normal(QStringLiteral(":/Resources/Images/AppAbout.ico"));
    const QImage disabled(QStringLiteral(":/Resources/Images/AppAbout_Disabled.ico"));
    // Compares the opacity of one pixel, so the normal icon must be drawn at (32, 6): an alpha of
    // 255 against 128 passes, while two equal values fail, two fully transparent ones included.
    EXPECT_LT(qAlpha(disabled.pixel(32, 6)), qAlpha(normal.pixel(32, 6))) << "faded";
}
