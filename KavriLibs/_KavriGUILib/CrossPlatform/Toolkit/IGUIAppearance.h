#pragma once
#include <QBrush>
#include <QFont>
#include <QLinearGradient>
#include <QMetaObject>
#include <QObject>
#include <QPen>

// The application's colours and fonts. The library declares the interface only; the application
// registers its one implementation from that implementation's constructor, and library code falls back
// to fixed values while none is registered.
class IGUIAppearance : public QObject
{
    Q_OBJECT
public:
    // Clears the registration when this is still the registered appearance.
    ~IGUIAppearance() override;

    // The registered appearance, or null; creates nothing.
    static IGUIAppearance* Instance();

    virtual QBrush GetBackgroundBrush() const = 0;
    virtual QPen GetDataSelectorPen() const = 0;
    virtual QLinearGradient GetDataSelectorGradient() const = 0;
    virtual QLinearGradient GetDataSelectorActiveGradient() const = 0;
    virtual QFont GetBaseFont() const = 0;
    virtual bool GetKeepFontPointSizes() const = 0;
    virtual double GetFontScaleFactor() const = 0;
    // Replaces the brushes and pens, then emits UpdateColorAppearance, even when the scheme is unchanged.
    virtual void SetColorAppearance(bool isPrinterFriendly) = 0;

    // What callers use while no appearance is registered.
    static QBrush FallbackBackgroundBrush();
    static QFont FallbackBaseFont();
    static bool FallbackKeepFontPointSizes() { return true; }

    // The registered appearance's values, or the fallbacks.
    static QFont CurrentBaseFont();
    static bool CurrentKeepFontPointSizes();

    // Connects `slot` of `receiver` to UpdateColorAppearance of the appearance registered now; a receiver
    // built while none is registered stays unconnected for good. Answers the connection (invalid when none).
    template <typename Receiver>
    static QMetaObject::Connection ConnectColorAppearance(Receiver* receiver, void (Receiver::*slot)(bool))
    {
        IGUIAppearance* appearance = Instance();
        if (appearance == nullptr || receiver == nullptr)
            return QMetaObject::Connection();
        return connect(appearance, &IGUIAppearance::UpdateColorAppearance, receiver, slot);
    }

signals:
    void UpdateColorAppearance(bool isPrinterFriendly);
    void UpdateFontAppearance();
    void UpdateLegacyFonts(bool isUsingLegacyFonts, bool isRecoverable);

protected:
    explicit IGUIAppearance(QObject* parent = nullptr);

    // Written by the implementation's constructor, after its base font and before its first
    // SetColorAppearance(false); a second implementation replaces the first.
    static IGUIAppearance* sAppearance;
};
