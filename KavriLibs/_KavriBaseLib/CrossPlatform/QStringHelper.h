#pragma once
#include <QChar>
#include <QString>

// Labels of data columns (name with unit, channel or symbol), calculator-name checks and style-text
// rewriting. The formats follow the current language and are assigned by the application.
class QStringHelper
{
public:
    static QString mNameUnitsFormat;
    static QString mMLNameUnitsFormat;
    static QString mDelimitedUnitFormat;
    static QString mMeasNameWithChannelFormat;
    static QString mMeasSymbolWithChannelFormat;
    static QString mMeasNameWithSymbolNameFormat;
    static QString mVideoAnalysisObjectNameFormat;

    static const QChar mLeftToRightMarker;
    static const QChar mRightToLeftMarker;

    static QString BuildMeasurementUnitName(const QString& name, const QString& unit, bool multiLine,
                                            bool always);
    static QString GetMeasurementUnitNameDivider(bool multiLine, bool& nameFirst);
    static bool GetMeasurementUnitNameDividerPos(const QString& text, bool multiLine, bool fromEnd,
                                                 int& position);
    static bool GetUnitNamePositions(const QString& text, bool multiLine, bool fromEnd, int& start, int& end);

    static QString BuildDataName(const QString& name, const QString& channel, bool useSymbolFormat);
    static QString BuildDataNameWithSymbol(const QString& name, const QString& symbol, bool nameOnly);
    static QString BuildVideoAnalysisObjectName(const QString& a, const QString& b);

    static bool StringContainsEnglishDigits(const QString& text);

    static bool IsNotValidCalculatorTokenCharacter(const QChar& c, bool first);
    // Appends to out the characters of in that are valid in a calculator name; true when any was dropped.
    static bool ForceStringToValidCalculatorToken(const QString& in, QString& out);

    static void ConvertFontPointSizeToPixelSize(QString& styleText, int dotsPerInch);

    static int GetByteLength(const QString& text);
};
