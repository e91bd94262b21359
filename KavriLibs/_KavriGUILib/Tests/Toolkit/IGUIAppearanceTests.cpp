/*
 * Checks the process-wide appearance object: the fallbacks used while none is registered,
 * registration and removal, and the signal that announces a colour change. The fake appearance
 * registers itself on construction, and its colour switch replaces brush, pen and gradients before
 * it emits. A receiver tries to connect once, when it is built, so the order of construction
 * decides whether it hears anything. Appearances are kept in local scopes, because the fallback
 * test needs none to be registered.
 */
#include "IGUIAppearance.h"

#include <QColor>
#include <QFontInfo>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
// An application appearance as the program registers it: from its own constructor, after its base font
// and before its first colour scheme.
class FakeAppearance : public IGUIAppearance
{
public:
    FakeAppearance()
    {
        // 14 * 1.5 gives a point size of 21. A virtual call in a constructor resolves to this
        // class's own version, so an override in a derived class would not change the result.
        mBaseFont = QFont(QStringLiteral("DejaVu Sans"), int(14 * GetFontScaleFactor()));
        sAppearance = this;
        // This call emits too, but a receiver built afterwards cannot have heard it, so its record
        // starts empty.
        SetColorAppearance(false);
    }

    QBrush GetBackgroundBrush() const override { return mBackground; }
    QPen GetDataSelectorPen() const override { return mPen; }
    QLinearGradient GetDataSelectorGradient() const override { return mGradient; }
    QLinearGradient GetDataSelectorActiveGradient() const override { return mActiveGradient; }
    QFont GetBaseFont() const override { return mBaseFont; }
    bool GetKeepFontPointSizes() const override { return false; }
    double GetFontScaleFactor() const override { return 1.5; }
    void SetColorAppearance(bool isPrinterFriendly) override
    {
        const QColor ink = isPrinterFriendly ? Qt::white : QColor(QStringLiteral("#102030"));
        mBackground = QBrush(ink);
        mPen = QPen(ink.darker());
        // The gradient's length differs between the schemes, 10 against 20, so comparing gradients
        // can tell them apart.
        mGradient = QLinearGradient(0, 0, 0, isPrinterFriendly ? 10 : 20);
        mActiveGradient = QLinearGradient(0, 0, 10, 0);
        // Emitted last, so that a connected slot which asks for the brush or pen gets the new one.
        emit UpdateColorAppearance(isPrinterFriendly);
    }

private:
    QBrush mBackground;
    QPen mPen;
    QLinearGradient mGradient;
    QLinearGradient mActiveGradient;
    QFont mBaseFont;
};

// A colour-dependent item: connects when it is built, as the game's items do.
class AppearanceReceiver : public QObject
{
public:
    AppearanceReceiver()
    {
        // The connection converts to false when it could not be made, which is the case while no
        // appearance is registered.
        connected = bool(IGUIAppearance::ConnectColorAppearance(this, &AppearanceReceiver::OnColor));
    }
    void OnColor(bool isPrinterFriendly) { heard.push_back(isPrinterFriendly); }

    bool connected = false;
    std::vector<bool> heard;
};
} // namespace

TEST(IGUIAppearanceTest, WithoutAppearanceCallersGetTheFallbacks)
{
    // Guards the precondition: an appearance still registered would answer in place of the
    // fallbacks.
    ASSERT_EQ(IGUIAppearance::Instance(), nullptr);
    const QBrush background = IGUIAppearance::FallbackBackgroundBrush();
    EXPECT_EQ(background.style(), Qt::SolidPattern);
    EXPECT_EQ(background.color(), QColor(0x20, 0x4e, 0x9a));
    const QFont font = IGUIAppearance::CurrentBaseFont();
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.pointSize(), 12);
    // QFontInfo tells which font was really matched, so this fails where the family is not
    // available and another is substituted.
    EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans");
    EXPECT_TRUE(IGUIAppearance::CurrentKeepFontPointSizes());
}

TEST(IGUIAppearanceTest, RegisteredAppearanceAnswersInPlaceOfTheFallbacks)
{
    FakeAppearance appearance;
    EXPECT_EQ(IGUIAppearance::Instance(), &appearance);
    EXPECT_EQ(IGUIAppearance::CurrentBaseFont().pointSize(), 21);
    EXPECT_FALSE(IGUIAppearance::CurrentKeepFontPointSizes());
}

// A failed connection is not made up for later: the early receiver stays deaf even after an
// appearance registers. Colour-dependent objects must therefore be built after it.
TEST(IGUIAppearanceTest, ReceiverBuiltBeforeRegistrationNeverHearsColourChanges)
{
    AppearanceReceiver early;
    FakeAppearance appearance;
    AppearanceReceiver late;
    EXPECT_FALSE(early.connected);
    EXPECT_TRUE(late.connected);

    appearance.SetColorAppearance(true);
    EXPECT_TRUE(early.heard.empty());
    EXPECT_EQ(late.heard, std::vector<bool>{true});
}

TEST(IGUIAppearanceTest, PrinterFriendlyRoundTripEmitsTwiceInOrderAndRestoresTheColours)
{
    FakeAppearance appearance;
    AppearanceReceiver receiver;
    // Values are copied before the switch, since the appearance replaces its own members on each
    // change.
    const QBrush background = appearance.GetBackgroundBrush();
    const QPen pen = appearance.GetDataSelectorPen();
    const QLinearGradient gradient = appearance.GetDataSelectorGradient();

    appearance.SetColorAppearance(true);
    EXPECT_NE(appearance.GetBackgroundBrush(), background);
    appearance.SetColorAppearance(false);

    // Exactly the two explicit switches are heard, in order.
    EXPECT_EQ(receiver.heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(appearance.GetBackgroundBrush(), background);
    EXPECT_EQ(appearance.GetDataSelectorPen(), pen);
    EXPECT_EQ(appearance.GetDataSelectorGradient(), gradient);
}

TEST(IGUIAppearanceTest, DestroyingAnAppearanceClearsOnlyItsOwnRegistration)
{
    {
        // The second appearance takes over the registration while the first still exists.
        // Destroying the first must not clear a pointer that now belongs to the second; the end of
        // the block then removes the second.
        auto first = std::make_unique<FakeAppearance>();
        FakeAppearance second;
        first.reset();
        EXPECT_EQ(IGUIAppearance::Instance(), &second);
    }
    EXPECT_EQ(IGUIAppearance::Instance(), nullptr);
}
