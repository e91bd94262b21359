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
};

Q_DECLARE_METATYPE(ExperimentUID)

namespace std
{
template <> struct hash<ExperimentUID>
{
    size_t operator()(const ExperimentUID& id) const noexcept { return qHash(static_cast<const QUuid&>(id)); }
};
} // namespace std
