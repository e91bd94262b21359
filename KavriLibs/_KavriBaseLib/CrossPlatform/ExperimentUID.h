#pragma once
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <functional>

// The identifier of every data object. Value semantics, ordering, hashing and streaming are QUuid's;
// the text form is always the braced lower-case one that documents store.
class ExperimentUID : public QUuid
{
public:
    constexpr ExperimentUID() noexcept : QUuid() {}
    constexpr ExperimentUID(uint l, ushort w1, ushort w2, uchar b1, uchar b2, uchar b3, uchar b4, uchar b5,
                            uchar b6, uchar b7, uchar b8) noexcept
        : QUuid(l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)
    {
    }
    ExperimentUID(const QUuid& other) noexcept : QUuid(other) {}

    // Parses with or without braces, hex digits in either case; text after the 36 characters is
    // ignored; anything else gives the null identifier.
    explicit ExperimentUID(const QString& text);
    explicit ExperimentUID(const char* text);

    static ExperimentUID FromString(const QString& text);
    static bool TryParse(const QString& text, ExperimentUID& result);

    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case.
    QString ToString() const;

    bool IsNull() const noexcept { return isNull(); }

    static const ExperimentUID Null;

    // QUuid's order, worked out here: QUuid's own asks the library for both sides' variants, and the maps
    // keyed by identifiers compare a dozen times a look-up.
    friend bool operator<(const ExperimentUID& a, const ExperimentUID& b) noexcept
    {
        const int variantA = a.VariantOrder();
        const int variantB = b.VariantOrder();
        if (variantA != variantB)
            return variantA < variantB;
        if (a.data1 != b.data1)
            return a.data1 < b.data1;
        if (a.data2 != b.data2)
            return a.data2 < b.data2;
        if (a.data3 != b.data3)
            return a.data3 < b.data3;
        for (int n = 0; n < 8; ++n)
            if (a.data4[n] != b.data4[n])
                return a.data4[n] < b.data4[n];
        return false;
    }
    friend bool operator>(const ExperimentUID& a, const ExperimentUID& b) noexcept { return b < a; }

private:
    // QUuid::variant(), as the order uses it.
    int VariantOrder() const noexcept
    {
        const uchar top = data4[0];
        if (top == 0 && data1 == 0 && data2 == 0 && data3 == 0 && data4[1] == 0 && data4[2] == 0 &&
            data4[3] == 0 && data4[4] == 0 && data4[5] == 0 && data4[6] == 0 && data4[7] == 0)
            return QUuid::VarUnknown;
        if ((top & 0x80) == 0x00)
            return QUuid::NCS;
        if ((top & 0xC0) == 0x80)
            return QUuid::DCE;
        if ((top & 0xE0) == 0xC0)
            return QUuid::Microsoft;
        return QUuid::Reserved;
    }
};

Q_DECLARE_METATYPE(ExperimentUID)

namespace std
{
template <> struct hash<ExperimentUID>
{
    size_t operator()(const ExperimentUID& id) const noexcept { return qHash(static_cast<const QUuid&>(id)); }
};
} // namespace std
