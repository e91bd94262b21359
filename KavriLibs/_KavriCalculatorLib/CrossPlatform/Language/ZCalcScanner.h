#pragma once
#include <QByteArray>
#include <cstdint>

struct meassymref;
struct symbol;
class ZCalcTreeBuilder;

namespace ZCalcParserLib
{
// The token numbers the scanner hands to the grammar and records in the token list.
enum TokenKind : int
{
    EndOfInput = 0,
    ReportedToken = 258,
    NumberToken = 259,
    DegreesToken = 260,
    SuperscriptToken = 261,
    InfinityToken = 262,
    SymbolToken = 263,
    FunctionNameToken = 264,
    UserFunctionNameToken = 265,
    MeasurementToken = 266,
    OpenParenToken = 267,
    CloseParenToken = 268,
    StrayBracketToken = 269,
    OpenBraceToken = 271,
    CloseBraceToken = 272,
    LineEndToken = 273,
    ComparisonToken = 279,
    AssignToken = 280,
    MinusToken = 281,
    PlusToken = 282,
    // Declared by the grammar and counted as an operator by the failure analysis; never scanned.
    ReservedOperatorToken = 283,
    DivideToken = 284,
    MultiplyToken = 285,
    UnaryPlusToken = 286,
    UnaryMinusToken = 287,
    PowerToken = 288,
    CommaToken = 289,
    SemicolonToken = 290,
    RangeToken = 291,
    RealsToken = 292
};
} // namespace ZCalcParserLib

// What a token carries to the grammar; texts and references are the receiver's.
struct ZCalcTokenValue
{
    char* text = nullptr;
    // Valid until the next token.
    const char* literal = nullptr;
    symbol* sym = nullptr;
    meassymref* reference = nullptr;
    int comparison = 0;
};

// Lines and byte columns, counted from 1.
struct ZCalcTokenLocation
{
    uint32_t beginLine = 1;
    uint32_t beginColumn = 1;
    uint32_t endLine = 1;
    uint32_t endColumn = 1;
};

// Turns the UTF-8 bytes of one expression text into tokens, longest match first. In the normal mode it
// feeds the grammar, resolving names through the parser; in the reporting mode, which the parser chooses
// (never the text), it records every token in the parser's token list for the analysis of a failed parse.
// One scanner serves one text; it keeps no state beyond it.
class ZCalcScanner
{
public:
    enum Mode
    {
        NormalMode,
        ReportingMode
    };

    ZCalcScanner(ZCalcTreeBuilder& parser, QByteArray text, Mode mode);

    // The next token (0 at the end of the text), its value and its span.
    int Lex(ZCalcTokenValue& value, ZCalcTokenLocation& location);

private:
    enum Rule : int;
    struct Match
    {
        int rule;
        int length;
    };

    Match NextMatch() const;
    int LetterLength(int at) const;
    int NameCharLength(int at) const;
    int NumberClassLength(int at) const;
    int NumberLength(int at, bool& degrees) const;
    int SuperscriptLength(int at) const;
    int SuperscriptDigitLength(int at) const;
    int NextIndexOf(char c, int from, int& cache) const;
    bool At(int at, const char* bytes) const;
    unsigned char Byte(int at) const;
    int NormalAction(const Match& match, ZCalcTokenValue& value, ZCalcTokenLocation& location, bool& skip);
    int ReportingAction(const Match& match, ZCalcTokenLocation& location, bool& skip);
    int LookupName(const QByteArray& name, ZCalcTokenValue* value);
    void Span(const ZCalcTokenLocation& location) const;

    ZCalcTreeBuilder& mParser;
    QByteArray mText;
    Mode mMode;
    bool mDecimalComma;
    int mPos = 0;
    uint32_t mLine = 1;
    uint32_t mColumn = 1;
    QByteArray mLiteral;
    mutable int mNextBracket = -1;
    mutable int mNextLineEnd = -1;
    mutable int mNextQuote = -1;
};
