/*
 * Turns token texts into number strings the caller owns, and frees the records that the scanner
 * and the grammar hand around. Superscript text is read one UTF-8 character at a time.
 */
#include "ZCalcTreeBuilder.h"
#include "ZCalcNodeHelper.h"
#include "meassymref.h"
#include "symbol.h"
#include <QByteArray>

using namespace ZCalcParserLib;

namespace
{
// One character of a superscript number: its ASCII form, or 0 when it is none; length in bytes.
char SuperscriptDigit(const unsigned char* p, int& length)
{
    if (p[0] == 0xC2 && (p[1] == 0xB9 || p[1] == 0xB2 || p[1] == 0xB3))
    {
        length = 2;
        return p[1] == 0xB9 ? '1' : (p[1] == 0xB2 ? '2' : '3');
    }
    if (p[0] == 0xE2 && p[1] == 0x81 && p[2] != 0)
    {
        length = 3;
        if (p[2] == 0xB0)
            return '0';
        // The bytes E2 81 B5 give '4' + 1, so '5'.
        if (p[2] >= 0xB4 && p[2] <= 0xB9)
            return char('4' + (p[2] - 0xB4));
        if (p[2] == 0xBA)
            return '+';
        if (p[2] == 0xBB)
            return '-';
        return 0;
    }
    // Other characters are stepped over whole; the tests of the following bytes keep the step from
    // passing the terminating zero.
    length = 1;
    if (p[0] >= 0xC0 && p[0] < 0xE0 && p[1])
        length = 2;
    else if (p[0] >= 0xE0 && p[1] && p[2])
        length = 3;
    return 0;
}

} // namespace

char* ZCalcTreeBuilder::utf8ToNumString(const char* text)
{
    return text ? qstrdup(text) : nullptr;
}

char* ZCalcTreeBuilder::superscriptToNumString(const char* text)
{
    if (!text)
        return nullptr;
    QByteArray converted;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    bool first = true;
    while (*p)
    {
        int length = 1;
        const char c = SuperscriptDigit(p, length);
        // A sign counts only as the very first character, and characters that are no digits are
        // dropped.
        if ((c >= '0' && c <= '9') || (first && (c == '-' || c == '+')))
            converted.append(c);
        first = false;
        p += length;
    }
    return qstrdup(converted.constData());
}

void ZCalcTreeBuilder::FreeMeasurementReference(meassymref* reference)
{
    if (!reference)
        return;
    // The text was allocated as an array, the record singly.
    delete[] reference->text;
    delete reference;
}

void ZCalcTreeBuilder::FreeSymbolList(symlist* list)
{
    ZCalcNodeHelper::DestroySymbolList(list);
}

bool ZCalcTreeBuilder::IsUserFunctionSymbol(const symbol* sym)
{
    return sym && sym->type == UserFunctionSymbol;
}
