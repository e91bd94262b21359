// The parser's number conversion, the services its scanner calls and the lookups of names and
// measurement references.
#include "ZCalcContainerManager.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcScanner.h"
#include "ZCalcScopeContainer.h"
#include "ZDataIdentifiers.h"
#include "meassymref.h"
#include "symbol.h"
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

using namespace ZCalcParserLib;

namespace
{
// Stored positions count from 0; a position 0 stays 0.
uint32_t ZeroBased(uint32_t position)
{
    // The test keeps the unsigned value from wrapping: 5 gives 4, 1 and 0 both give 0.
    return position > 0 ? position - 1 : 0;
}

// A plain byte comparison does not depend on the locale and accepts no byte of a multi-byte UTF-8
// character.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the longest prefix that reads as a decimal number: an optional sign, digits with at
// most one point, and an exponent; 0 when there is no digit.
int NumberPrefixLength(const QByteArray& text)
{
    int i = 0;
    const int n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits on both sides of the point count together, so ".5" and "5." are numbers and "." alone
    // is not.
    int digits = 0;
    while (i < n && IsDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.')
    {
        ++i;
        while (i < n && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E'))
    {
        int j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        const int exponentStart = j;
        while (j < n && IsDigit(text[j]))
            ++j;
        // The exponent counts only if it has a digit: "2e-3" gives 4, while "2e" and "2e+" give 1.
        if (j > exponentStart)
            i = j;
    }
    return i;
}

// atof's answer, whatever the process's locale: the value of the longest numeric prefix, 0 without one.
double NumberValue(QByteArray text, bool decimalComma)
{
    // With a decimal comma "3,5" is read as 3.5; without one the prefix ends at the comma and the
    // value is 3.
    if (decimalComma)
        text.replace(',', '.');
    // Cutting the text to the prefix first keeps strtod_l from accepting more than decimals:
    // "0x10" gives 0, and "inf" has no prefix.
    const int length = NumberPrefixLength(text);
    if (length == 0)
        return 0.0;
    // Created on the first call and kept for the life of the process, so that the point is the
    // decimal sign whatever locale is set.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return strtod_l(text.left(length).constData(), nullptr, cLocale);
}

// Bytes of a number text that the plain conversion reads; anything else goes through the text form.
bool IsPlainNumberText(const char* text)
{
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    {
        // The loop ends at the terminator, so strchr never gets a zero byte, which it would find
        // in any string.
        if (IsDigit(char(*p)) || std::strchr("-+.,eE;", *p))
            continue;
        // These two bytes are the degree sign in UTF-8. Reading p[1] stays inside the text,
        // because it is at worst the terminator.
        if (p[0] == 0xC2 && p[1] == 0xB0)
        {
            ++p;
            continue;
        }
        return false;
    }
    return true;
}

// qstrdup allocates with new[], so the receiver must release the copy with delete[].
char* CopyText(const QByteArray& text)
{
    return qstrdup(text.constData());
}

// The portion of text from start with length bytes; with closeBracket one trailing blank goes and "]"
// follows.
QByteArray Portion(const char* text, int start, int length, bool closeBracket)
{
    // The first 7 bytes of "[Speed (m/s)]" are "[Speed ", which become "[Speed]".
    QByteArray portion(text + start, length);
    if (closeBracket)
    {
        if (portion.endsWith(' '))
            portion.chop(1);
        portion.append(']');
    }
    return portion;
}
} // namespace

// --- Numbers ---

double ZCalcParser::utf8ToFloat(const char* text) const
{
    if (!text)
        return 0.0;
    // Digits of other scripts are several bytes long in UTF-8, so such a text is converted
    // character by character in the QString overload.
    if (!IsPlainNumberText(text))
        return utf8ToFloat(QString::fromUtf8(text));
    return NumberValue(QByteArray(text), GetUsesDecimalComma());
}

double ZCalcParser::utf8ToFloat(const QString& text) const
{
    QString ascii = text;
    for (QChar& c : ascii)
    {
        // Maps Arabic-Indic, extended Arabic-Indic and fullwidth digits to ASCII by their distance
        // from the block's zero: U+0663 is 3 above U+0660 and becomes '3'. U+066B is the Arabic
        // decimal separator.
        const ushort u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QLatin1Char(char('0' + (u - 0x0660)));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QLatin1Char(char('0' + (u - 0x06F0)));
        else if (u >= 0xFF10 && u <= 0xFF19)
            c = QLatin1Char(char('0' + (u - 0xFF10)));
        else if (u == 0x066B)
            c = QLatin1Char('.');
    }
    return NumberValue(ascii.toUtf8(), GetUsesDecimalComma());
}

// --- Spans and errors ---

void ZCalcParser::SetLocationSpan(uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine,
                                  uint32_t lastColumn)
{
    // Once an error is recorded its span is frozen, so that later tokens cannot move it.
    if (mErrorRecorded)
        return;
    mSpan[0] = ZeroBased(firstLine);
    mSpan[1] = ZeroBased(firstColumn);
    mSpan[2] = ZeroBased(lastLine);
    mSpan[3] = ZeroBased(lastColumn);
}

void ZCalcParser::SetErrorSpan(uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine,
                               uint32_t lastColumn)
{
    // These two resets happen for repeated errors too; the span and validity below belong to the
    // first one.
    mValidated = false;
    mParseResult.value = 0.0;
    // Only the first error of a parse is recorded, and only that one is worth a line in the log.
    if (mErrorRecorded)
        return;
    ZCalcNodeHelper::LogString(1, "Detected error between %u,%u and %u,%u\n", firstLine, firstColumn,
                               lastLine, lastColumn);
    mSpan[0] = ZeroBased(firstLine);
    mSpan[1] = ZeroBased(firstColumn);
    mSpan[2] = ZeroBased(lastLine);
    mSpan[3] = ZeroBased(lastColumn);
    mErrorRecorded = true;
    // A general value that ReportLexicalError replaces with a specific one right after this call.
    mParseResult.validity = SyntaxError;
    // The grammar may still combine the nodes made so far, so they are freed when the parse ends.
}

void ZCalcParser::GetSpan(uint32_t span[4]) const
{
    // The size comes from the member, as the parameter is only a pointer; the caller must supply
    // room for four values, in the order first line, first column, last line, last column.
    std::memcpy(span, mSpan, sizeof mSpan);
}

void ZCalcParser::ReportSyntaxError(uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine,
                                    uint32_t lastColumn, const char* message)
{
    QByteArray location = "stdin:" + QByteArray::number(firstLine) + '.' + QByteArray::number(firstColumn);
    if (lastLine != firstLine || lastColumn != firstColumn)
    {
        location += '-';
        if (lastLine != firstLine)
            location += QByteArray::number(lastLine) + '.';
        location += QByteArray::number(lastColumn > 0 ? lastColumn - 1 : 0);
    }
    ZCalcNodeHelper::LogString(-1, "error at %s: %s\n", location.constData(), message ? message : "");
    SetErrorSpan(firstLine, firstColumn, lastLine, lastColumn);
}

void ZCalcParser::FoundOpenParen(uint32_t)
{
    ++mOpenParenCount;
}

void ZCalcParser::FoundCloseParen(uint32_t column)
{
    // The count falls below zero at the first ")" that has no "(" before it, as in "2+3)".
    if (--mOpenParenCount < 0)
        ReportLexicalError(ExtraCloseParenthesis, ")", 0, column, 0, column + 1);
}

void ZCalcParser::RecordUnrecognizedCharacter(const QByteArray& bytes)
{
    const QString character = QString::fromUtf8(bytes);
    mParseResult.errorText = bytes.size() > 1 ? character : character.left(1);
    // The length is in bytes. Once it is above zero, ReportLexicalError ignores further reports,
    // and StageFailedParse uses it for the end of the span.
    mUnrecognizedLength = uint32_t(bytes.size());
    mHeldBytes.clear();
}

void ZCalcParser::ReportLexicalError(ExpressionValidity validity, const char* text, uint32_t firstLine,
                                     uint32_t firstColumn, uint32_t lastLine, uint32_t lastColumn)
{
    // The character is already complete, so later errors must not replace it. While its bytes are
    // still being collected the length is 0 and they pass.
    if (mParseResult.validity == UnknownCharacter && mUnrecognizedLength > 0)
        return;
    SetErrorSpan(firstLine, firstColumn, lastLine, lastColumn);
    // Must follow SetErrorSpan, which sets SyntaxError on the first error.
    mParseResult.validity = validity;
    if (validity != UnknownCharacter || !text || !*text)
        return;
    // The scanner hands over one byte at a time, the span growing over the character's bytes.
    const auto byte = static_cast<unsigned char>(text[0]);
    // The width of the span tells which byte of the character this is. For the euro sign, E2 82
    // AC, width 1 holds E2, width 2 adds 82, and width 3 completes and records all three.
    const uint32_t width = lastColumn > firstColumn ? lastColumn - firstColumn : 1;
    const bool twoByteLead = byte >= 0xC2 && byte <= 0xDF;
    const bool threeByteLead = byte >= 0xE0 && byte <= 0xEF;
    const auto held = mHeldBytes.isEmpty() ? 0u : static_cast<unsigned char>(mHeldBytes[0]);
    if (width == 1 && (twoByteLead || threeByteLead))
    {
        mHeldBytes = QByteArray(1, char(byte));
    }
    else if (width == 2 && mHeldBytes.size() == 1 && held >= 0xC2 && held <= 0xDF)
    {
        RecordUnrecognizedCharacter(mHeldBytes + char(byte));
    }
    else if (width == 2 && mHeldBytes.size() == 1 && held >= 0xE0 && held <= 0xEF)
    {
        mHeldBytes.append(char(byte));
    }
    else if (width == 3 && mHeldBytes.size() == 2)
    {
        RecordUnrecognizedCharacter(mHeldBytes + char(byte));
    }
    else
    {
        // Anything that fits no sequence is recorded as a single byte; this includes the lead byte
        // of a four-byte character.
        RecordUnrecognizedCharacter(QByteArray(1, char(byte)));
    }
}

void ZCalcParser::ReportLexicalErrorToken(ExpressionValidity validity, const char* text, uint32_t offset,
                                          uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine,
                                          uint32_t lastColumn)
{
    ReportLexicalError(validity, text, firstLine, firstColumn, lastLine, lastColumn);
    // An unknown "[" and an unknown measurement are both listed as an opening bracket, so that the
    // analysis can count them against the "]" tokens. The token is added even when the error
    // itself was ignored.
    const bool bracket = (validity == UnknownCharacter && text && std::strcmp(text, "[") == 0) ||
                         validity == UnknownMeasurement;
    ReportToken(bracket ? StrayBracketToken : ReportedToken, text, text ? uint32_t(std::strlen(text)) : 0,
                offset);
}

void ZCalcParser::SetInterpretNextTokenAsUnaryOperatorIsOk(bool ok, int token)
{
    // The states count a model range's "{", "..", ";" and "}"; only after its ";" may a plus be a sign.
    mUnaryAllowed = ok;
    // In "{1..5;+2}" the state goes to 1 at "{", 2 at "..", 3 at ";" and back to 0 at "}". A token
    // out of turn leaves it unchanged.
    if (token == OpenBraceToken && mUnaryPlusState == 0)
        mUnaryPlusState = 1;
    else if (token == RangeToken && mUnaryPlusState == 1)
        mUnaryPlusState = 2;
    else if (token == SemicolonToken && mUnaryPlusState == 2)
        mUnaryPlusState = 3;
    else if (token == CloseBraceToken && mUnaryPlusState == 3)
        mUnaryPlusState = 0;
}

// --- Lookups ---

symbol* ZCalcParser::LookupSymbol(const char* name, ScopeType scope, bool allowMeasurement)
{
    // A lookup is not read-only: a name found nowhere is added to the scope, and the spelling and
    // delimiter use are noted. Null comes back without a manager or a name, or when adding fails.
    if (!mContainerManager || !name)
        return nullptr;
    const char* greek = ZCalcFunctionInfo::GetGreekSymbolAsUTF8(name);
    DelimiterUse use = NoDelimiter;
    std::unique_ptr<char[]> converted;
    const char* key = greek;
    if (!key)
    {
        // The converted text is owned here and must live as long as key points into it.
        converted.reset(ZCalcSymbolContainer::GetConvertedSymbol(name, use, this));
        key = converted ? converted.get() : name;
    }
    symbol* sym = mContainerManager->FindSymbol(key, scope);
    if (!sym && scope == CurveFitScope)
        sym = mContainerManager->FindSymbol(key, ConstantScope);
    // The search widens step by step, first to experimental constants and then, if the caller
    // allows it, to measurements. The range test relies on the order of the scope values.
    if (!sym && scope >= InnerScope && scope <= ConstantScope)
    {
        sym = mContainerManager->FindExperimentalConstant(key);
        if (!sym && allowMeasurement)
            sym = mContainerManager->FindAsMeasurement(key);
    }
    if (!sym)
        sym = mContainerManager->AddSymbol(key, scope);
    if (!sym)
        return nullptr;
    // The spelling typed for a Greek or subscripted name, so that the text written back keeps its blanks.
    if (greek || (converted && name[0] != '"'))
        mSymbolAliases.insert(sym, QString::fromUtf8(name));
    // Set on each lookup, so the symbol carries the use found for its latest spelling.
    sym->SetDelimiterUse(use);
    return sym;
}

meassymref* ZCalcParser::LookupMeasurement(const char* text)
{
    // The result is never null: a reference that cannot be resolved has no symbol and keeps a copy
    // of its text instead.
    auto* reference = new meassymref();
    if (!text)
        return reference;
    const int length = int(std::strlen(text));
    symbol* sym = nullptr;
    // All bits set means that no unit was named.
    uint32_t unit = 0xFFFFFFFFu;
    bool unitGiven = false;
    ExperimentUID run;
    // The encoded form has the byte 1A just inside each bracket. With at least four bytes the two
    // positions cannot be the same byte.
    if (length >= 4 && text[1] == '\x1A' && text[length - 2] == '\x1A')
    {
        sym = ParseEncodedMeasurementString(text, unit, run);
        unitGiven = unit != 0xFFFFFFFFu;
    }
    else if (mContainerManager)
    {
        // The whole text is tried before it is split, so a measurement whose own name contains
        // parentheses or a comma is found under that name.
        sym = mContainerManager->FindMeasurement(text);
        char* name = nullptr;
        char* unitText = nullptr;
        char* runText = nullptr;
        if (!sym && ParseMeasurementString(text, name, unitText, runText))
        {
            sym = mContainerManager->FindMeasurement(name);
            if (sym && unitText)
            {
                unit = uint32_t(mContainerManager->FindMeasurementUnitID(sym, unitText));
                unitGiven = true;
            }
            if (sym && runText)
                run = mContainerManager->FindMeasurementRunID(sym, runText);
        }
        delete[] name;
        delete[] unitText;
        delete[] runText;
    }
    // In the sandbox, a name that is no measurement is looked up without its brackets: "[x]"
    // becomes "x".
    if (!sym && mCurrentScope == SandboxScope && length >= 2)
    {
        ZCalcScopeContainer* sandbox = GetCalculationContainer(SandboxScope);
        if (sandbox)
            sym = sandbox->LookupSymbol(QByteArray(text + 1, length - 2).constData());
    }
    if (sym)
    {
        reference->sym = sym;
        // The default unit is filled in only if the text named none.
        reference->unit = unitGiven || !mContainerManager
                              ? unit
                              : uint32_t(mContainerManager->FindMeasurementDefaultUnitID(sym));
        reference->run = run;
    }
    else
    {
        reference->text = qstrdup(text);
    }
    return reference;
}

symbol* ZCalcParser::ParseEncodedMeasurementString(const char* text, uint32_t& unit, ExperimentUID& run)
{
    unit = 0xFFFFFFFFu;
    run = ExperimentUID();
    if (!text || !mContainerManager)
        return nullptr;
    const QByteArray all(text);
    // The index of the closing 1A byte, just before the last bracket; the marks count only in
    // front of it.
    const int close = all.size() - 2;
    if (close < 2)
        return nullptr;
    const ExperimentUID source = StringToExperimentUID(text + 2);
    symbol* sym = source.IsNull() ? nullptr : mContainerManager->FindDataSource(source);
    if (!sym)
        return nullptr;
    const int runMark = all.indexOf('\x1D', 2);
    // The unit part ends where the run part begins, or at the closing byte if there is no run.
    const int unitEnd = runMark >= 0 && runMark < close ? runMark : close;
    const int decimalMark = all.indexOf('\x1B', 2);
    const int nameMark = all.indexOf('\x1C', 2);
    // A unit is given either as a decimal number after 1B or as a name after 1C, and the number
    // goes first. Text that is no number gives 0.
    if (decimalMark >= 0 && decimalMark < unitEnd)
    {
        unit = all.mid(decimalMark + 1, unitEnd - decimalMark - 1).toUInt();
    }
    else if (nameMark >= 0 && nameMark < unitEnd)
    {
        const QByteArray name = all.mid(nameMark + 1, unitEnd - nameMark - 1);
        unit = uint32_t(mContainerManager->FindMeasurementUnitID(sym, name.constData()));
    }
    if (runMark >= 0 && runMark < close)
        run = StringToExperimentUID(all.mid(runMark + 1, close - runMark - 1).constData());
    return sym;
}

// Splits a reference such as "[Speed (m/s), Run 1]" into name, unit and run. The parts are new
// arrays the caller must delete, and those not present stay null. True means only that the text
// could be split, not that the measurement exists.
bool ZCalcParser::ParseMeasurementString(const char* text, char*& name, char*& unit, char*& run)
{
    name = unit = run = nullptr;
    if (!text)
        return false;
    const QByteArray all(text);
    const int length = all.size();
    const int closing = all.endsWith(']') ? length - 1 : length;
    int p = all.lastIndexOf('(');
    const int c = all.lastIndexOf(',');
    // A run follows the last comma, which needs a blank behind it and must not stand before the
    // last "(".
    const bool hasRun = c >= 0 && c + 1 < length && all[c + 1] == ' ' && (p < 0 || p < c);
    const auto runText = [&]() { return CopyText(all.mid(c + 2, qMax(0, closing - c - 2))); };
    if (p < 0)
    {
        if (!hasRun)
            return false;
        // "[Speed, Run 1]" has its comma at 6, which gives the name "[Speed]" and the run "Run 1".
        name = CopyText(Portion(text, 0, c, true));
        run = runText();
        return true;
    }
    int q = all.indexOf(')', p);
    if (q < 0)
        return false;
    // A unit may hold one pair of parentheses of its own.
    if (p != 0 && q + 1 < length && all[q + 1] == ')' && p - 1 != 0)
    {
        // In "[A (m/(s))]" the last "(" is the inner one at 6. Moving to the outer one at 3 and to
        // the second ")" gives the unit "m/(s)".
        const int outer = all.lastIndexOf('(', p - 1);
        if (outer >= 0)
        {
            p = outer;
            ++q;
        }
    }
    // The parentheses may belong to the name, as in "[Force (left), Run 2]". If everything before
    // the comma is a known measurement, it is taken whole and no unit is returned.
    if (hasRun && mContainerManager)
    {
        const QByteArray whole = Portion(text, 0, c, true);
        if (mContainerManager->FindMeasurement(whole.constData()))
        {
            name = CopyText(whole);
            run = runText();
            return true;
        }
    }
    name = CopyText(Portion(text, 0, p, true));
    unit = CopyText(all.mid(p + 1, q - p - 1));
    if (hasRun)
        run = runText();
    return true;
}
