/*
 * Declares a family of raw field readers, one class per macro kind, that differ only in field
 * width and conversion. Bytes maps the kind to its width at compile time; the constructor hands
 * that width to the base as the raw size, and CalcProc advances the shared cursor by the same
 * number. The instantiations are declared extern here and supplied by the source file, and the
 * aliases give each one a plain name.
 */
#pragma once
#include "KavriMeasurementMacro.h"

// A reader of one little-endian field of the raw record at the shared cursor; the cursor advances by the
// field's size. A record cut short yields no value and leaves the cursor at the block end.
template <KavriMacroKind K> class KavriMacroRawReader : public KavriMeasurementMacro
{
public:
    // Taking the size from Bytes keeps the declared raw size equal to what CalcProc consumes; if
    // the two differed, the fields that follow would be read from the wrong offset.
    explicit KavriMacroRawReader(KavriMeasurement* owner = nullptr) : KavriMeasurementMacro(owner, Bytes()) {}

    void CalcProc() override;
    KavriMacroKind GetKind() const override { return K; }
    // Bytes the reader consumes per record.
    static constexpr int Bytes()
    {
        switch (K)
        {
        case KavriMacroKind::RawDigital1:
        case KavriMacroKind::RawAnalog1:
            return 1;
        case KavriMacroKind::RawDigital2:
        case KavriMacroKind::Raw2sComp2:
        case KavriMacroKind::RawAnalog2:
            return 2;
        case KavriMacroKind::RawFloat8:
            return 8;
        // A zero-width reader leaves the cursor where it is and still yields a valid 0 whenever
        // the cursor is set, even at the block end.
        case KavriMacroKind::RawDigital0:
            return 0;
        // Covers RawDigital4, RawFloat4, RawAnalog4 and Direct4. A new kind of another width needs
        // its own case, or it silently takes four bytes.
        default:
            return 4;
        }
    }
};

// Keeps including files from instantiating the class themselves. A new kind needs a line here and
// a matching one in the source file.
extern template class KavriMacroRawReader<KavriMacroKind::RawDigital0>;
extern template class KavriMacroRawReader<KavriMacroKind::RawDigital1>;
extern template class KavriMacroRawReader<KavriMacroKind::RawDigital2>;
extern template class KavriMacroRawReader<KavriMacroKind::Raw2sComp2>;
extern template class KavriMacroRawReader<KavriMacroKind::RawDigital4>;
extern template class KavriMacroRawReader<KavriMacroKind::RawFloat4>;
extern template class KavriMacroRawReader<KavriMacroKind::RawFloat8>;
extern template class KavriMacroRawReader<KavriMacroKind::RawAnalog1>;
extern template class KavriMacroRawReader<KavriMacroKind::RawAnalog2>;
extern template class KavriMacroRawReader<KavriMacroKind::RawAnalog4>;
extern template class KavriMacroRawReader<KavriMacroKind::Direct4>;

using KavriMacroRawDigital0 = KavriMacroRawReader<KavriMacroKind::RawDigital0>;
using KavriMacroRawDigital1 = KavriMacroRawReader<KavriMacroKind::RawDigital1>;
using KavriMacroRawDigital2 = KavriMacroRawReader<KavriMacroKind::RawDigital2>;
using KavriMacroRaw2sComp2 = KavriMacroRawReader<KavriMacroKind::Raw2sComp2>;
using KavriMacroRawDigital4 = KavriMacroRawReader<KavriMacroKind::RawDigital4>;
using KavriMacroRawFloat4 = KavriMacroRawReader<KavriMacroKind::RawFloat4>;
using KavriMacroRawFloat8 = KavriMacroRawReader<KavriMacroKind::RawFloat8>;
using KavriMacroRawAnalog1 = KavriMacroRawReader<KavriMacroKind::RawAnalog1>;
using KavriMacroRawAnalog2 = KavriMacroRawReader<KavriMacroKind::RawAnalog2>;
using KavriMacroRawAnalog4 = KavriMacroRawReader<KavriMacroKind::RawAnalog4>;
using KavriMacroDirect4 = KavriMacroRawReader<KavriMacroKind::Direct4>;
