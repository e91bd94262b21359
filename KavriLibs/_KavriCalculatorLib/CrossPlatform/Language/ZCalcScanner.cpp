/*
 * Splits the UTF-8 text of one expression into tokens for a grammar, or into token records for the
 * analysis of a failed parse. Lex loops: NextMatch finds the longest match at the current
 * position, Lex moves position, line and column past it, and NormalAction or ReportingAction turns
 * the rule into a token or has it skipped. The position must move before the action runs, because
 * both actions find their text by counting back from it. NextMatch changes nothing but cached
 * search results, which rely on the position never going back.
 */
#include "ZCalcScanner.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcTreeBuilder.h"
#include <cstring>

using namespace ZCalcParserLib;

// The rules in the order that settles a tie between matches of the same length.
enum ZCalcScanner::Rule : int
{
    // Where a number settles a tie, only its order counts. Under the decimal comma a lone "," is
    // one byte long both as CommaRule and as NumberRule, and the lower CommaRule wins, while ",5"
    // is two bytes long as a number and beats the comma.
    PlusRule = 1,
    MinusRule,
    TimesRule,
    OverRule,
    CaretRule,
    OpenParenRule,
    CloseParenRule,
    OpenBraceRule,
    CloseBraceRule,
    AssignRule,
    CommaRule,
    SemicolonRule,
    RangeRule,
    // The six comparison rules from here to EqualRule must stay adjacent and in this order,
    // because NormalAction subtracts GreaterRule to index its table of node types.
    GreaterRule,
    LessRule,
    LessEqualRule,
    GreaterEqualRule,
    NotEqualRule,
    EqualRule,
    RealsRule,
    InfinityRule,
    NumberRule,
    SuperscriptRule = 26,
    LineEndRule,
    CommentRule,
    BlankRule,
    ContinuationRule,
    ReferenceRule,
    NameRule,
    QuotedNameRule,
    OpenReferenceRule,
    OpenQuoteRule,
    OtherRule
};

namespace
{
bool IsContinuation(unsigned char b)
{
    return b >= 0x80 && b <= 0xBF;
}

// Keeps out of names the two-byte characters that other rules claim, such as the blank, the
// superscript digits and the times and over signs. Were the times sign a letter, it would join the
// names around it into one longer name.
bool ExcludedTwoByteLetter(unsigned char lead, unsigned char next)
{
    if (lead == 0xC2)
        return next == 0xA0 || next == 0xAC || next == 0xB2 || next == 0xB3 || next == 0xB9;
    if (lead == 0xC3)
        return next == 0x97 || next == 0xB7;
    return lead == 0xCB && (next == 0x96 || next == 0x97);
}

// The ranges cover the three-byte minus, times, over, comparison and infinity signs and the
// superscripts. A minus written as E2 88 92, for example, reaches this check as 0x2212. A new
// operator outside the ranges would be absorbed by a name right before it.
bool ExcludedThreeByteLetter(unsigned int codePoint)
{
    return (codePoint >= 0x2000 && codePoint <= 0x2070) || (codePoint >= 0x2074 && codePoint <= 0x207B) ||
           (codePoint >= 0x2200 && codePoint <= 0x22FF) || (codePoint >= 0x2700 && codePoint <= 0x27FF);
}
} // namespace

ZCalcScanner::ZCalcScanner(ZCalcTreeBuilder& parser, QByteArray text, Mode mode)
    : mParser(parser), mText(std::move(text)), mMode(mode), mDecimalComma(parser.GetUsesDecimalComma())
{
}

// Gives 0 past the end, a value that no character class here accepts, so the matching code can
// look several bytes ahead without checking the length first. The index must not be negative.
unsigned char ZCalcScanner::Byte(int at) const
{
    return at < mText.size() ? static_cast<unsigned char>(mText[at]) : 0;
}

bool ZCalcScanner::At(int at, const char* bytes) const
{
    const int length = int(std::strlen(bytes));
    return at + length <= mText.size() && std::memcmp(mText.constData() + at, bytes, size_t(length)) == 0;
}

// Spares a fresh search of the rest of the text for each bracket or quote. The cache holds -1
// before the first search, -2 once no further c exists, or else the last index found. Each cache
// serves one character, and from may not decrease between calls. With line ends at 5 and 20, calls
// from 2 and 4 share one search and answer 5; a call from 6 searches again and stores 20.
int ZCalcScanner::NextIndexOf(char c, int from, int& cache) const
{
    // The position only grows, so the last answer stays right until the position passes it.
    if (cache == -2)
        return -1;
    if (cache < from)
    {
        cache = mText.indexOf(c, from);
        if (cache < 0)
        {
            cache = -2;
            return -1;
        }
    }
    return cache;
}

// Returns the number of bytes the letter takes, or 0 if there is none. Lead bytes C0 and C1 are
// refused because they could only encode ASCII in a longer form; four-byte characters do not count
// as letters.
int ZCalcScanner::LetterLength(int at) const
{
    const unsigned char b0 = Byte(at);
    if ((b0 >= 'A' && b0 <= 'Z') || (b0 >= 'a' && b0 <= 'z'))
        return 1;
    const unsigned char b1 = Byte(at + 1);
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return IsContinuation(b1) && !ExcludedTwoByteLetter(b0, b1) ? 2 : 0;
    const unsigned char b2 = Byte(at + 2);
    if (b0 == 0xE0)
        return b1 >= 0xA0 && b1 <= 0xBF && IsContinuation(b2) ? 3 : 0;
    if (b0 >= 0xE1 && b0 <= 0xEF && IsContinuation(b1) && IsContinuation(b2))
    {
        const unsigned int codePoint = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        return ExcludedThreeByteLetter(codePoint) ? 0 : 3;
    }
    return 0;
}

// Digits, "_" and "." may continue a name but not start it, so "x2.5" is one name while "2x"
// splits into a number and a name.
int ZCalcScanner::NameCharLength(int at) const
{
    const unsigned char b = Byte(at);
    if ((b >= '0' && b <= '9') || b == '_' || b == '.')
        return 1;
    return LetterLength(at);
}

// A digit of any of the three digit sets, the Arabic decimal separator, or the decimal point of the
// setting in force.
int ZCalcScanner::NumberClassLength(int at) const
{
    const unsigned char b0 = Byte(at);
    if ((b0 >= '0' && b0 <= '9') || b0 == (mDecimalComma ? ',' : '.'))
        return 1;
    const unsigned char b1 = Byte(at + 1);
    if (b0 == 0xD9 && ((b1 >= 0xA0 && b1 <= 0xA9) || b1 == 0xAB))
        return 2;
    if (b0 == 0xDB && b1 >= 0xB0 && b1 <= 0xB9)
        return 2;
    if (b0 == 0xEF && b1 == 0xBC && Byte(at + 2) >= 0x90 && Byte(at + 2) <= 0x99)
        return 3;
    return 0;
}

int ZCalcScanner::NumberLength(int at, bool& degrees) const
{
    degrees = false;
    int end = at;
    for (int n; (n = NumberClassLength(end)) > 0;)
        end += n;
    if (end == at)
        return 0;
    // The exponent is taken only if a number character follows the letter and its optional sign.
    // "2e3" is one match of three bytes, but "2e" ends after the 2 and leaves the "e" to be
    // matched as a name.
    if (Byte(end) == 'e' || Byte(end) == 'E')
    {
        int exponent = end + 1;
        if (Byte(exponent) == '+' || Byte(exponent) == '-')
            ++exponent;
        int digits = exponent;
        for (int n; (n = NumberClassLength(digits)) > 0;)
            digits += n;
        if (digits > exponent)
            end = digits;
    }
    if (At(end, "\xC2\xB0"))
    {
        degrees = true;
        end += 2;
    }
    return end - at;
}

int ZCalcScanner::SuperscriptDigitLength(int at) const
{
    if (At(at, "\xC2\xB9") || At(at, "\xC2\xB2") || At(at, "\xC2\xB3"))
        return 2;
    if (Byte(at) == 0xE2 && Byte(at + 1) == 0x81 &&
        (Byte(at + 2) == 0xB0 || (Byte(at + 2) >= 0xB4 && Byte(at + 2) <= 0xB9)))
        return 3;
    return 0;
}

int ZCalcScanner::SuperscriptLength(int at) const
{
    int end = at;
    if (At(end, "\xE2\x81\xBA") || At(end, "\xE2\x81\xBB"))
        end += 3;
    const int digits = end;
    for (int n; (n = SuperscriptDigitLength(end)) > 0;)
        end += n;
    return end > digits ? end - at : 0;
}

// Offers each candidate to consider, so the order of the checks does not matter. The starting
// match of one byte, LineEndRule or OtherRule, ensures that there is a result for any byte. For
// "<=" LessRule gives length 1, and LessEqualRule then replaces it with length 2.
ZCalcScanner::Match ZCalcScanner::NextMatch() const
{
    const int at = mPos;
    const unsigned char c = Byte(at);
    Match best{c == '\n' ? LineEndRule : OtherRule, 1};
    const auto consider = [&best](int rule, int length)
    {
        if (length > best.length || (length == best.length && length > 0 && rule < best.rule))
            best = {rule, length};
    };
    const auto literal = [&](int rule, const char* form)
    {
        if (At(at, form))
            consider(rule, int(std::strlen(form)));
    };
    // The operators, separators and blanks, by their first byte.
    switch (c)
    {
    case '+':
        consider(PlusRule, 1);
        literal(InfinityRule, "+\xE2\x88\x9E");
        break;
    case '-':
        consider(MinusRule, 1);
        literal(InfinityRule, "-\xE2\x88\x9E");
        break;
    case '*':
        consider(TimesRule, 1);
        break;
    case '/':
        consider(OverRule, 1);
        // A comment beats the single slash by its length. It stops before the line end, so that
        // the line end is still matched and counted on its own.
        if (At(at, "//"))
        {
            const int end = NextIndexOf('\n', at, mNextLineEnd);
            consider(CommentRule, (end < 0 ? mText.size() : end) - at);
        }
        break;
    case '^':
        consider(CaretRule, 1);
        break;
    case '(':
        consider(OpenParenRule, 1);
        break;
    case ')':
        consider(CloseParenRule, 1);
        break;
    case '{':
        consider(OpenBraceRule, 1);
        break;
    case '}':
        consider(CloseBraceRule, 1);
        break;
    case '=':
        consider(AssignRule, 1);
        literal(EqualRule, "==");
        break;
    case ',':
        consider(CommaRule, 1);
        break;
    case ';':
        consider(SemicolonRule, 1);
        break;
    case '.':
        literal(RangeRule, "..");
        break;
    case '>':
        consider(GreaterRule, 1);
        literal(GreaterEqualRule, ">=");
        break;
    case '<':
        consider(LessRule, 1);
        literal(LessEqualRule, "<=");
        literal(NotEqualRule, "<>");
        break;
    case ' ':
    case '\t':
        consider(BlankRule, 1);
        break;
    case '\\':
        literal(ContinuationRule, "\\\n");
        break;
    case 0xC2:
        literal(BlankRule, "\xC2\xA0");
        break;
    case 0xC3:
        literal(TimesRule, "\xC3\x97");
        literal(OverRule, "\xC3\xB7");
        break;
    case 0xCB:
        literal(PlusRule, "\xCB\x96");
        literal(MinusRule, "\xCB\x97");
        break;
    case 0xE2:
        literal(MinusRule, "\xE2\x88\x92");
        literal(TimesRule, "\xE2\x9C\x95");
        literal(TimesRule, "\xE2\x9C\x96");
        literal(OverRule, "\xE2\x81\x84");
        literal(OverRule, "\xE2\x88\x95");
        literal(LessEqualRule, "\xE2\x89\xA4");
        literal(GreaterEqualRule, "\xE2\x89\xA5");
        literal(NotEqualRule, "\xE2\x89\xA0");
        literal(EqualRule, "\xE2\x89\xA1");
        literal(RealsRule, "\xE2\x84\x9D");
        literal(InfinityRule, "\xE2\x88\x9E");
        break;
    default:
        break;
    }
    bool degrees = false;
    consider(NumberRule, NumberLength(at, degrees));
    consider(SuperscriptRule, SuperscriptLength(at));
    // An empty pair "[]" fits neither rule, so its "[" falls to OtherRule. For "[ab" with a line
    // end at index 3 and no closing bracket, the match is four bytes long, of which Lex consumes
    // three.
    if (c == '[')
    {
        const int close = NextIndexOf(']', at + 1, mNextBracket);
        const int lineEnd = NextIndexOf('\n', at + 1, mNextLineEnd);
        // A closing bracket, line ends allowed before it, makes a reference; without one the text up to
        // the line end is an unterminated one.
        if (close > at + 1)
            consider(ReferenceRule, close - at + 1);
        else if (close < 0 && lineEnd >= 0)
            consider(OpenReferenceRule, lineEnd - at + 1);
    }
    if (const int letter = LetterLength(at))
    {
        int end = at + letter;
        for (int n; (n = NameCharLength(end)) > 0;)
            end += n;
        consider(NameRule, end - at);
    }
    if (c == '"')
    {
        const int quote = NextIndexOf('"', at + 1, mNextQuote);
        const int lineEnd = NextIndexOf('\n', at + 1, mNextLineEnd);
        // Unlike a reference, a quoted name has to close on the line it starts on; a quote found
        // beyond the next line end leaves this one unterminated.
        if (quote >= 0 && (lineEnd < 0 || quote < lineEnd))
            consider(QuotedNameRule, quote - at + 1);
        else if (lineEnd >= 0)
            consider(OpenQuoteRule, lineEnd - at + 1);
    }
    return best;
}

void ZCalcScanner::Span(const ZCalcTokenLocation& location) const
{
    mParser.SetLocationSpan(location.beginLine, location.beginColumn, location.endLine, location.endColumn);
}

// A function takes precedence over a symbol of the same name. The reporting mode passes a null
// value because it needs the token kind alone. Quoted names arrive with their quotes, since the
// whole match is passed on.
int ZCalcScanner::LookupName(const QByteArray& name, ZCalcTokenValue* value)
{
    if (symbol* function = mParser.LookupFunction(name.constData()))
    {
        if (value)
            value->sym = function;
        return ZCalcTreeBuilder::IsUserFunctionSymbol(function) ? UserFunctionNameToken : FunctionNameToken;
    }
    symbol* sym = mParser.LookupSymbol(name.constData(), mParser.GetCurrentScope(), true);
    if (value)
        value->sym = sym;
    return SymbolToken;
}

int ZCalcScanner::Lex(ZCalcTokenValue& value, ZCalcTokenLocation& location)
{
    value = ZCalcTokenValue();
    location.beginLine = location.endLine = mLine;
    location.beginColumn = location.endColumn = mColumn;
    while (mPos < mText.size())
    {
        const Match match = NextMatch();
        // An unterminated reference or name leaves its line end for the next match.
        const int consumed =
            match.rule == OpenReferenceRule || match.rule == OpenQuoteRule ? match.length - 1 : match.length;
        // Each round consumes at least one byte, even for an unterminated "[" right before a line
        // end, so the loop comes to an end.
        mPos += consumed;
        // Only a line end matched on its own starts a new line. One inside a reference or after a
        // continuation backslash is counted in columns, so the columns go on growing on the same
        // line.
        if (match.rule == LineEndRule)
        {
            ++mLine;
            mColumn = 1;
        }
        else
        {
            mColumn += uint32_t(consumed);
        }
        location.endLine = mLine;
        location.endColumn = mColumn;
        const Match taken{match.rule, consumed};
        bool skip = false;
        const int token = mMode == NormalMode ? NormalAction(taken, value, location, skip)
                                              : ReportingAction(taken, location, skip);
        if (!skip)
            return token;
        // Moves the start of the span past blanks and past a comma dropped under the decimal
        // comma. After a skipped comment or unknown character the start stays where it was.
        if (match.rule == BlankRule || (match.rule == CommaRule && mMode == NormalMode))
        {
            location.beginLine = location.endLine;
            location.beginColumn = location.endColumn;
        }
    }
    return EndOfInput;
}

// Besides returning the token, tells the parser through context whether a sign that comes next may
// be unary. After "*" it may, after a number or ")" it may not, so the minus in "a*-b" becomes
// UnaryMinusToken. Skipped matches leave this setting alone.
int ZCalcScanner::NormalAction(const Match& match, ZCalcTokenValue& value, ZCalcTokenLocation& location,
                               bool& skip)
{
    const QByteArray text = mText.mid(mPos - match.length, match.length);
    const auto context = [this](bool unary, int token)
    {
        mParser.SetInterpretNextTokenAsUnaryOperatorIsOk(unary, token);
        return token;
    };
    switch (match.rule)
    {
    case PlusRule:
        if (mParser.GetInterpretTokenAsUnaryPlusIsOk())
            return context(false, UnaryPlusToken);
        return context(true, PlusToken);
    case MinusRule:
        if (mParser.GetInterpretTokenAsUnaryOperatorIsOk())
            return context(false, UnaryMinusToken);
        return context(true, MinusToken);
    case TimesRule:
        return context(true, MultiplyToken);
    case OverRule:
        return context(true, DivideToken);
    case CaretRule:
        return context(true, PowerToken);
    case OpenParenRule:
        mParser.FoundOpenParen(location.beginColumn);
        return context(true, OpenParenToken);
    case CloseParenRule:
        mParser.FoundCloseParen(location.beginColumn);
        return context(false, CloseParenToken);
    case OpenBraceRule:
        return context(true, OpenBraceToken);
    case CloseBraceRule:
        return context(false, CloseBraceToken);
    case AssignRule:
        return context(true, AssignToken);
    case CommaRule:
        // Under the decimal comma a comma outside a number separates nothing.
        if (mDecimalComma)
        {
            skip = true;
            return 0;
        }
        return context(true, CommaToken);
    case SemicolonRule:
        return context(true, SemicolonToken);
    case RangeRule:
        return context(true, RangeToken);
    case GreaterRule:
    case LessRule:
    case LessEqualRule:
    case GreaterEqualRule:
    case NotEqualRule:
    case EqualRule:
    {
        // The index is the distance from GreaterRule: for "<=" it is 16 - 14 = 2, which gives
        // LessEqual.
        static constexpr NodeType kComparisons[] = {Greater, Less, LessEqual, GreaterEqual, NotEqual, Equal};
        value.comparison = kComparisons[match.rule - GreaterRule];
        return context(true, ComparisonToken);
    }
    case RealsRule:
        return context(false, RealsToken);
    case InfinityRule:
        // The text is a local copy, so the member keeps the bytes alive after the return; the next
        // infinity sign replaces them.
        mLiteral = text;
        value.literal = mLiteral.constData();
        return context(false, InfinityToken);
    case NumberRule:
        Span(location);
        value.text = ZCalcTreeBuilder::utf8ToNumString(text.constData());
        return context(false, text.endsWith("\xC2\xB0") ? DegreesToken : NumberToken);
    case SuperscriptRule:
        Span(location);
        value.text = ZCalcTreeBuilder::superscriptToNumString(text.constData());
        return context(false, SuperscriptToken);
    case LineEndRule:
        ZCalcNodeHelper::SetLogLineNumber(int(mLine));
        return context(false, LineEndToken);
    case ReferenceRule:
        Span(location);
        value.reference = mParser.LookupMeasurement(text.constData());
        return context(false, MeasurementToken);
    case NameRule:
    case QuotedNameRule:
    {
        Span(location);
        const int token = LookupName(text, &value);
        // A function name does not touch the unary setting, which stays as the token before it
        // left it. A symbol is an operand, so a sign after it is binary.
        return token == SymbolToken ? context(false, token) : token;
    }
    case OpenReferenceRule:
        mParser.ReportLexicalError(UnterminatedReference, text.constData(), location.beginLine,
                                   location.beginColumn, location.endLine, location.endColumn);
        skip = true;
        return 0;
    case OpenQuoteRule:
        mParser.ReportLexicalError(UnterminatedName, text.constData(), location.beginLine,
                                   location.beginColumn, location.endLine, location.endColumn);
        skip = true;
        return 0;
    case OtherRule:
        mParser.ReportLexicalError(UnknownCharacter, text.constData(), location.beginLine,
                                   location.beginColumn, location.endLine, location.endColumn);
        skip = true;
        return 0;
    default:
        // Blanks, comments and line continuations.
        skip = true;
        return 0;
    }
}

// Returns ReportedToken for whatever it records, so the real kind reaches the parser's list and
// not the grammar. It ignores the unary setting: a minus is recorded as MinusToken wherever it
// stands. Line ends are skipped, although the normal mode returns them.
int ZCalcScanner::ReportingAction(const Match& match, ZCalcTokenLocation&, bool& skip)
{
    const int start = mPos - match.length;
    const QByteArray text = mText.mid(start, match.length);
    // Offsets of the analysed text stand in for the positions, which this mode does not keep.
    const auto first = uint32_t(start) + 1;
    // The end is exclusive, like the end column in Lex: for the "+" in "ab+c" start is 2 and mPos
    // is 3, so first is 3 and last is 4.
    const auto last = uint32_t(mPos) + 1;
    int kind = ReportedToken;
    switch (match.rule)
    {
    case PlusRule:
        kind = PlusToken;
        break;
    case MinusRule:
        kind = MinusToken;
        break;
    case TimesRule:
        kind = MultiplyToken;
        break;
    case OverRule:
        kind = DivideToken;
        break;
    case CaretRule:
        kind = PowerToken;
        break;
    case OpenParenRule:
        kind = OpenParenToken;
        break;
    case CloseParenRule:
        kind = CloseParenToken;
        break;
    case OpenBraceRule:
        kind = OpenBraceToken;
        break;
    case CloseBraceRule:
        kind = CloseBraceToken;
        break;
    case AssignRule:
        kind = AssignToken;
        break;
    case CommaRule:
        kind = CommaToken;
        break;
    case SemicolonRule:
        kind = SemicolonToken;
        break;
    case RangeRule:
        kind = RangeToken;
        break;
    case GreaterRule:
    case LessRule:
    case LessEqualRule:
    case GreaterEqualRule:
    case NotEqualRule:
    case EqualRule:
        kind = ComparisonToken;
        break;
    case RealsRule:
        kind = RealsToken;
        break;
    case InfinityRule:
        kind = InfinityToken;
        break;
    case NumberRule:
        kind = text.endsWith("\xC2\xB0") ? DegreesToken : NumberToken;
        break;
    case SuperscriptRule:
        kind = SuperscriptToken;
        break;
    case ReferenceRule:
        kind = MeasurementToken;
        break;
    case NameRule:
    case QuotedNameRule:
        kind = LookupName(text, nullptr);
        break;
    case OpenReferenceRule:
        // Errors enter the list by a call of their own and return at once, which keeps them from
        // being recorded a second time by ReportToken below.
        mParser.ReportLexicalErrorToken(UnterminatedReference, text.constData(), uint32_t(start), 1, first, 1,
                                        last);
        return ReportedToken;
    case OpenQuoteRule:
        mParser.ReportLexicalErrorToken(UnterminatedName, text.constData(), uint32_t(start), 1, first, 1,
                                        last);
        return ReportedToken;
    case OtherRule:
        mParser.ReportLexicalErrorToken(UnknownCharacter, text.constData(), uint32_t(start), 1, first, 1,
                                        last);
        return ReportedToken;
    default:
        // Line ends, comments, continuations and blanks report nothing here.
        skip = true;
        return 0;
    }
    mParser.ReportToken(kind, text.constData(), uint32_t(text.size()), uint32_t(start));
    return ReportedToken;
}
