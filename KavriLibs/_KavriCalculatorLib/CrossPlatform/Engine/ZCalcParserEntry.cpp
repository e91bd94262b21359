// The parse entry points: one text through scanner and grammar into a staged result, and, when the parse
// fails, the token-by-token analysis that names the error and its span.
#include "ASTNode.h"
#include "ZCalcGrammar.hpp"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcScanner.h"
#include "ZCalcScopeContainer.h"
#include "symbol.h"
#include <cstring>
#include <memory>
#include <vector>

using namespace ZCalcParserLib;

namespace
{
// Classes for the place a token takes in an expression, so that AnalyzeTokenList can judge a token
// by the class before it. StartClass stands for the place before the first token and never comes
// from ClassOf.
enum TokenClass
{
    StartClass,
    OperandClass,
    FunctionClass,
    OperatorClass,
    AssignmentClass,
    SignClass,
    NeutralClass
};

// Plus and minus get a class of their own because they may be signs: "2 * -3" passes the check
// that rejects "2 * / 3". Brackets, separators and reported errors fall to NeutralClass.
TokenClass ClassOf(int kind)
{
    switch (kind)
    {
    case NumberToken:
    case DegreesToken:
    case SymbolToken:
    case MeasurementToken:
        return OperandClass;
    case FunctionNameToken:
    case UserFunctionNameToken:
        return FunctionClass;
    case ComparisonToken:
    case DivideToken:
    case MultiplyToken:
    case PowerToken:
    case ReservedOperatorToken:
        return OperatorClass;
    case AssignToken:
        return AssignmentClass;
    case MinusToken:
    case PlusToken:
        return SignClass;
    default:
        return NeutralClass;
    }
}

// "[" is listed under StrayBracketToken, but "]" has no kind of its own and can be told from other
// reported tokens only by its text.
bool IsClosingBracket(const ZCalcParser::Token& token)
{
    return token.kind == ReportedToken && token.text == "]";
}

// One past the token's last byte, counted in UTF-8 bytes: a token "abc" at offset 4 ends at 7.
uint32_t EndOf(const ZCalcParser::Token& token)
{
    return token.offset + uint32_t(token.text.size());
}

// Counts of one kind of bracket, with the opening that is still outermost and the closing that had no
// partner.
struct BracketCount
{
    int open = 0;
    int close = 0;
    int outer = -1;
    int unmatched = -1;

    // With open no greater than close, nothing is pending and this opening becomes the outermost
    // one. In "(()" the second "(" finds open at 1 and close at 0, so outer stays on the first.
    void Open(int index)
    {
        if (open <= close)
            outer = index;
        ++open;
    }
    // A closing that arrives when close has caught up with open has no partner. In "())" the last
    // ")" finds both at 1 and is kept; a later one of the same sort replaces it.
    void Close(int index)
    {
        if (close >= open)
            unmatched = index;
        ++close;
    }
};
} // namespace

// Puts the parser back to its state before a parse. mSpan and mTextUsed are not reset here, so
// both hold their old values until the next parse sets them.
void ZCalcParser::ClearParseState(bool freeTokenList)
{
    InitializeExpressionResultInfo(mParseResult);
    // While this flag is set, SetLocationSpan and SetErrorSpan leave the span as it is, so a new
    // parse could not record its own error without this reset.
    mErrorRecorded = false;
    mWorkingCopyParse = false;
    mValidated = false;
    mUnaryAllowed = true;
    mUnaryPlusState = 0;
    DropStaged();
    mOwnsStaged = true;
    mNewAssignmentSymbol = nullptr;
    DestroyWorkingCopy();
    mOpenParenCount = 0;
    mUnrecognizedLength = 0;
    mHeldBytes.clear();
    mUndefinedSymbols.ClearSymbols();
    // The retry in ParseFromString passes false, because it still needs the offsets in the list
    // after the clearing.
    if (freeTokenList)
        FreeTokenList();
    FreeSymbolAliasMap();
}

int ZCalcParser::ParseFromString(const QString& text, bool workingCopy)
{
    const QByteArray utf8 = text.toUtf8();
    return ParseFromString(utf8.constData(), workingCopy);
}

// Scanner and grammar both work on this parser and leave their findings in its members.
// ParseFromString therefore ignores the returned value and looks at mErrorRecorded and the staged
// result.
int ZCalcParser::ScanAndParse(const QByteArray& text)
{
    ZCalcScanner scanner(*this, text, ZCalcScanner::NormalMode);
    yy::CalculationParser grammar(*this, scanner);
    const int result = grammar.parse();
    // Nodes of a failed parse are destroyed only after parse() has returned, since the grammar may
    // still be linking them after the error.
    if (mErrorRecorded)
        mParseNodes.DestroyNodes();
    FreePlaceholders();
    return result;
}

// The added newline stands after the last byte, so offsets into the text do not move. The scan in
// GenerateTokenList runs without it.
int ZCalcParser::ParseString(const char* text)
{
    if (!text)
        return 0;
    return ScanAndParse(QByteArray(text) + '\n');
}

// Puts the first lhsLength bytes in double quotes and parses again: "a b = 5" with length 3
// becomes "a b" in quotes followed by " = 5". The quoted text replaces mTextUsed, which the
// spacing step reads later.
int ZCalcParser::ReparseString(const char* text, int lhsLength)
{
    if (!text)
        return 0;
    const QByteArray all(text);
    // The length is clamped to the text, so a negative or too large value quotes nothing or
    // everything.
    const int length = qBound(0, lhsLength, all.size());
    mTextUsed = '"' + all.left(length) + '"' + all.mid(length);
    return ParseString(mTextUsed.constData());
}

// Stages the whole text as one string node under the given validity. The result is initialized
// before, so that nothing from an earlier step is staged with it, and again after, so that the
// error does not linger in mParseResult.
void ZCalcParser::StageUnparsedText(const char* text, ExpressionValidity validity)
{
    ASTNode* root = CreateNewExpStringNode(text);
    InitializeExpressionResultInfo(mParseResult);
    mParseResult.validity = validity;
    Stage(root, mParseResult);
    InitializeExpressionResultInfo(mParseResult);
    root->Forget(EvaluationError);
}

// Prepares the text, parses it and, on an error, analyzes the tokens and may retry with a quoted
// name. It returns 0 on each path; the outcome is in the staged result. It does not itself reset
// mErrorRecorded, so ClearParseState belongs between two parses.
int ZCalcParser::ParseFromString(const char* text, bool workingCopy)
{
    mWorkingCopyParse = workingCopy;
    DropStaged();
    if (!text || !*text)
    {
        InitializeExpressionResultInfo(mParseResult);
        mParseResult.validity = EmptyExpression;
        Stage(nullptr, mParseResult);
        return 0;
    }
    // The limit counts UTF-8 bytes, not characters, and a text of exactly the maximum length is
    // still parsed.
    if (std::strlen(text) > size_t(MaxExpressionTextLength))
    {
        mSpan[0] = mSpan[1] = mSpan[2] = mSpan[3] = 0;
        StageUnparsedText(text, SyntaxError);
        return 0;
    }

    int length = 0;
    bool trim = false;
    int start = 0;
    int end = 0;
    // Quoting goes before trimming; when neither is wanted, the text is parsed as given. The
    // helpers return new arrays, which prepared owns.
    const DelimiterUse use = LHSRequiresDelimiterAndOrTrim(text, length, trim, start, end, this);
    std::unique_ptr<char[]> prepared;
    if (use != NoDelimiter)
        prepared.reset(GetDelimitedString(text, length, start, end, false));
    else if (trim)
        prepared.reset(GetTrimmedString(text, length, start, end, false));
    mTextUsed = prepared ? QByteArray(prepared.get()) : QByteArray(text);
    // This copy is needed because ReparseString overwrites mTextUsed, while a retry that fails
    // must still stage the text as it was before quoting.
    const QByteArray used = mTextUsed;

    mParseResult.validity = Valid;
    ParseString(used.constData());

    if (mErrorRecorded)
    {
        // Validity and span start are saved first, because the second scan and the analysis below
        // write to the same members.
        int validity = mParseResult.validity;
        const uint32_t spanStart = mSpan[1];
        int firstAssignment = -1;
        bool functionNameAssigned = false;
        // Only these errors are worth a token analysis. With others firstAssignment stays -1,
        // which also rules out the retry.
        if (validity == SyntaxError || validity == UnknownCharacter || validity == ExtraCloseParenthesis ||
            validity == UnterminatedName || validity == UnterminatedReference)
        {
            GenerateTokenList(used.constData());
            AnalyzeTokenList(used.constData(), firstAssignment, functionNameAssigned);
            // SyntaxError says no more than that the parse failed. Valid here means "no finding of
            // its own", so StageFailedParse keeps what the analysis or the retry left in
            // mParseResult; a specific error overrides it.
            if (validity == SyntaxError)
                validity = Valid;
        }
        const int count = mTokenList.size();
        // A name before "=" that the preparation left unquoted: quote everything before "=" and retry.
        int quoteUpTo = -1;
        // "sin = 5" has its "=" at token 1 after a function name, so token 0 is quoted. "a b c =
        // 5" has it at token 3, so the quotes run to the end of token 2.
        if (firstAssignment == 1 && functionNameAssigned)
            quoteUpTo = 0;
        else if (firstAssignment >= 2 && count > firstAssignment)
            quoteUpTo = firstAssignment - 1;
        if (quoteUpTo >= 0)
        {
            // This also clears mErrorRecorded, so the flag is set below only if the retry failed
            // as well.
            ClearParseState(false);
            mParseResult.validity = Valid;
            ReparseString(used.constData(), int(EndOf(mTokenList[quoteUpTo])));
        }
        if (mErrorRecorded)
            StageFailedParse(used.constData(), ExpressionValidity(validity), firstAssignment, spanStart);
    }
    else if (!mStaged)
    {
        // The parse met no error but staged nothing, so the text is kept as a syntax error
        // starting at its first byte.
        mSpan[1] = 0;
        StageUnparsedText(used.constData(), SyntaxError);
    }

    // The list lets go of the nodes without destroying the staged tree, which is read on the next
    // line.
    mParseNodes.ClearNodes();
    if (ASTNode* root = GetStagedExpressionRoot())
        ZCalcNodeHelper::DetermineNodeSpacing(root, mTextUsed.constData(), mSymbolAliases);
    return 0;
}

void ZCalcParser::StageFailedParse(const char* text, ExpressionValidity validity, int firstAssignment,
                                   uint32_t spanStart)
{
    // The analysis may have moved the span, so it is set again from the saved start: a three-byte
    // character at 4 gives 4 to 7.
    if (validity == UnknownCharacter)
    {
        mSpan[1] = spanStart;
        mSpan[3] = spanStart + mUnrecognizedLength;
    }
    EvaluationState state = EvaluationError;
    ASTNode* root = nullptr;
    // An "=" at token 1 means the text starts with a single name. LookupSymbol adds the name if it
    // is new, so the assignment keeps its symbol even though its value cannot be read.
    symbol* assigned =
        firstAssignment == 1 ? LookupSymbol(mTokenList[0].text.constData(), mCurrentScope, true) : nullptr;
    if (assigned)
    {
        const int count = mTokenList.size();
        // In "x = 3 +" the third token stands at 4, so the value text is "3 +". With nothing after
        // "=", the value starts right behind it.
        const uint32_t valueStart = count < 3 ? EndOf(mTokenList[1]) : mTokenList[2].offset;
        const QByteArray all(text);
        ASTNode* value = CreateNewExpStringNode(all.mid(int(valueStart)).constData());
        // The comparison guards an unsigned subtraction, which would wrap to a huge number if
        // valueStart were the larger.
        value->SetRight(ASTNodeLink::U32(value->right.u32 > valueStart ? value->right.u32 - valueStart : 0));
        root = ZCalcNodeHelper::NewCalcNode(BadAssignment, &mParseNodes);
        root->SetLeft(ASTNodeLink::Sym(assigned));
        root->SetRight(ASTNodeLink::Node(value));
        assigned->Retype(UndefinedSymbol);
        // Only a name and "=" were typed. The state stays WaitingForSymbol even when a specific
        // validity replaces IncompleteAssignment below.
        if (count == 2)
        {
            mParseResult.validity = IncompleteAssignment;
            state = WaitingForSymbol;
        }
        // The lookup may have found the name in another scope. The assignment is then tied to a
        // symbol added to the current scope, and keeps the found one if none could be added.
        if (assigned->scope != mCurrentScope)
        {
            if (ZCalcScopeContainer* container = GetCalculationContainer(mCurrentScope))
            {
                if (symbol* own = container->AddNewSymbol(assigned->name))
                    root->SetLeft(ASTNodeLink::Sym(own));
            }
            mParseResult.infoFlags |= 0x1000000;
        }
    }
    else
    {
        root = CreateNewExpStringNode(text);
    }
    if (validity != Valid)
        mParseResult.validity = validity;
    Stage(root, mParseResult);
    InitializeExpressionResultInfo(mParseResult);
    root->Forget(state);
}

// --- Token list ---

void ZCalcParser::GenerateTokenList(const char* text)
{
    // The old list goes even when text is null, so no tokens of an earlier text remain.
    FreeTokenList();
    if (!text)
        return;
    ZCalcScanner scanner(*this, QByteArray(text), ZCalcScanner::ReportingMode);
    ZCalcTokenValue value;
    ZCalcTokenLocation location;
    // The body is empty because tokens reach mTokenList through ReportToken while the scanner
    // runs; the loop only drives it to the end.
    while (scanner.Lex(value, location) != EndOfInput)
    {
    }
}

// The bytes are copied, so a token outlives the scanner's buffer. A null text gives an empty token
// that ends at its own offset.
void ZCalcParser::ReportToken(int kind, const char* text, uint32_t length, uint32_t offset)
{
    mTokenList.append({kind, QByteArray(text ? text : "", text ? int(length) : 0), offset});
}

// Writes the columns directly and not through SetErrorSpan, which would ignore them because the
// parse error is already recorded. The last call wins.
void ZCalcParser::SetAnalysisError(ExpressionValidity validity, uint32_t first, uint32_t last)
{
    mParseResult.validity = validity;
    mSpan[1] = first;
    mSpan[3] = last;
}

void ZCalcParser::SetAnalysisError(ExpressionValidity validity, const Token& token)
{
    SetAnalysisError(validity, token.offset, EndOf(token));
}

// The name is taken off the undefined symbols, since it is reported as an unknown function and not
// as a missing value.
void ZCalcParser::ReportUsedAsFunction(const Token& name)
{
    SetAnalysisError(UnknownFunction, name);
    mParseResult.errorText = QString::fromUtf8(name.text);
    mUndefinedSymbols.RemoveNamedSymbol(name.text.constData());
}

// Walks the tokens once, comparing each with the one before and counting brackets. A later finding
// replaces an earlier one, so the checks after the loop outrank those inside it, and unbalanced
// braces outrank the rest. When nothing matches, mParseResult stays as it was.
void ZCalcParser::AnalyzeTokenList(const char*, int& firstAssignment, bool& functionNameAssigned)
{
    firstAssignment = -1;
    functionNameAssigned = false;
    const QVector<Token>& tokens = mTokenList;
    const int count = tokens.size();
    TokenClass previous = StartClass;
    BracketCount parens;
    BracketCount brackets;
    BracketCount braces;
    int assignments = 0;
    // Each open "(" and whether an argument separator stood directly inside it.
    std::vector<std::pair<int, bool>> open;
    for (int i = 0; i < count; ++i)
    {
        const Token& token = tokens[i];
        switch (token.kind)
        {
        case OpenParenToken:
            parens.Open(i);
            open.emplace_back(i, false);
            break;
        case CloseParenToken:
            parens.Close(i);
            if (!open.empty())
            {
                // Copied before pop_back, which destroys the entry. A name counts as a function
                // when its parentheses are empty or hold a separator: "f()" and "f(2, 3)" are
                // reported here, "f(2)" is not.
                const auto [o, separated] = open.back();
                open.pop_back();
                if (o > 0 && (o == i - 1 || separated) && tokens[o - 1].kind == SymbolToken)
                    ReportUsedAsFunction(tokens[o - 1]);
            }
            break;
        case CommaToken:
        case SemicolonToken:
            // Only the innermost parenthesis is marked, so in "g((a, b))" the separator says
            // nothing about g.
            if (!open.empty())
                open.back().second = true;
            break;
        case StrayBracketToken:
            brackets.Open(i);
            break;
        case OpenBraceToken:
            braces.Open(i);
            if (assignments > 0)
            {
                // A complete range after "=" ends the analysis at once, so no later check can
                // replace its error.
                const int range = AnalyzeTokenListForModelRange(i, count);
                if (range > 0)
                {
                    const Token& equals = tokens[firstAssignment];
                    // The span covers the range itself when it is the whole value, the tokens
                    // behind it when more text follows, or else the stretch between "=" and "{".
                    if (i == firstAssignment + 1 && i + range == count)
                        SetAnalysisError(RangeWithExtraText, token.offset, tokens[i + range - 1].offset);
                    else if (i == firstAssignment + 1)
                        SetAnalysisError(RangeWithExtraText, tokens[i + range].offset,
                                         EndOf(tokens[count - 1]));
                    else
                        SetAnalysisError(RangeWithExtraText, EndOf(equals), token.offset);
                    return;
                }
            }
            break;
        case CloseBraceToken:
            braces.Close(i);
            break;
        case AssignToken:
            if (assignments == 0)
                firstAssignment = i;
            ++assignments;
            break;
        default:
            if (IsClosingBracket(token))
                brackets.Close(i);
            break;
        }

        const TokenClass current = ClassOf(token.kind);
        if (previous == FunctionClass && token.kind != OpenParenToken)
        {
            // A function name right before the first "=" is a name being assigned, as in "sin =
            // 5". The flag lets ParseFromString quote it and try again.
            if (token.kind == AssignToken && i == firstAssignment)
            {
                functionNameAssigned = true;
                previous = current;
                continue;
            }
            mParseResult.validity = FunctionWithoutArguments;
        }
        // Of two operators in a row the first is blamed: in "2 * / 3" the span covers "*".
        if (current == OperatorClass && (previous == OperatorClass || previous == SignClass))
            SetAnalysisError(MissingRightOperand, tokens[i - 1]);
        else if (current == OperatorClass &&
                 (previous == StartClass || previous == NeutralClass || previous == AssignmentClass))
            SetAnalysisError(MissingLeftOperand, token);
        else if (token.kind == AssignToken && previous == StartClass)
            mParseResult.validity = MisplacedAssignment;
        else if (current == NeutralClass && (previous == OperatorClass || previous == SignClass))
            SetAnalysisError(MissingRightOperand, tokens[i - 1]);
        else if (current == NeutralClass && previous == NeutralClass && i >= 2 &&
                 token.kind == CloseParenToken && tokens[i - 1].kind == OpenParenToken &&
                 tokens[i - 2].kind == SymbolToken)
            ReportUsedAsFunction(tokens[i - 2]);
        previous = current;
    }

    // What the text ends with decides here, and only the validity changes; the span stays where it
    // was.
    if (previous == OperatorClass || previous == SignClass)
        mParseResult.validity = MissingRightOperand;
    else if (previous == FunctionClass)
        mParseResult.validity = FunctionWithoutArguments;
    else if (previous == AssignmentClass)
        mParseResult.validity = MisplacedAssignment;
    if (assignments > 1)
        mParseResult.validity = IllegalAssignment;
    const auto unbalanced =
        [&](const BracketCount& kind, ExpressionValidity extra, ExpressionValidity missing)
    {
        // Unequal counts guarantee that the index used is set: a surplus of closings has passed
        // through unmatched, a surplus of openings through outer. "(2+3" marks the one byte at
        // offset 0.
        if (kind.open == kind.close)
            return;
        const Token& at = tokens[kind.close > kind.open ? kind.unmatched : kind.outer];
        SetAnalysisError(kind.close > kind.open ? extra : missing, at.offset, at.offset + 1);
    };
    unbalanced(parens, ExtraCloseParenthesis, MissingCloseParenthesis);
    unbalanced(brackets, ExtraCloseBracket, MissingCloseBracket);
    unbalanced(braces, ExtraCloseBrace, MissingCloseBrace);
}

// Returns how many tokens the number takes: 2 for "-5", 1 for "5", 0 if there is none. isSigned
// may be true even when the result is 0.
int ZCalcParser::AnalyzeTokenListForNumber(int index, int count, bool& isSigned, bool& inDegrees) const
{
    isSigned = false;
    inDegrees = false;
    int at = index;
    if (at < count)
    {
        const int kind = mTokenList[at].kind;
        if (kind == MinusToken || kind == PlusToken || kind == UnaryPlusToken || kind == UnaryMinusToken)
        {
            isSigned = true;
            ++at;
        }
    }
    if (at >= count || (mTokenList[at].kind != NumberToken && mTokenList[at].kind != DegreesToken))
        return 0;
    inDegrees = mTokenList[at].kind == DegreesToken;
    return at - index + 1;
}

int ZCalcParser::AnalyzeTokenListForModelRange(int start, int count) const
{
    // "{1..5;2}" has seven tokens, the least a range can have; each signed number adds one, so
    // "{-1..5;2}" returns 8.
    if (start + 7 > count)
        return 0;
    bool isSigned = false;
    bool inDegrees = false;
    int at = start;
    const auto expect = [&](int kind) { return at < count && mTokenList[at++].kind == kind; };
    const auto number = [&]()
    {
        const int n = AnalyzeTokenListForNumber(at, count, isSigned, inDegrees);
        at += n;
        return n > 0;
    };
    // Each call moves the position on, so the order of the terms is the grammar of the range and
    // the first mismatch stops it.
    if (expect(OpenBraceToken) && number() && expect(RangeToken) && number() && expect(SemicolonToken) &&
        number() && expect(CloseBraceToken))
        return at - start;
    return 0;
}

// --- Preparing a text for saving ---

bool ZCalcParser::PreprocessExpressionString(QString& text, QString& lhs, DelimiterUse& use)
{
    // Each line break becomes one blank, so the length of the text does not change.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    use = NoDelimiter;
    const QByteArray utf8 = text.toUtf8();
    int length = 0;
    bool trim = false;
    int start = 0;
    int end = 0;
    use = LHSRequiresDelimiterAndOrTrim(utf8.constData(), length, trim, start, end, this);
    const QByteArray name = utf8.mid(start, end - start);
    // Both text and lhs get the quotes, so that the name handed back matches the one in the text.
    if (use != NoDelimiter)
    {
        std::unique_ptr<char[]> quoted(GetDelimitedString(utf8.constData(), length, start, end, false));
        text = QString::fromUtf8(quoted.get());
        lhs = QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
    }
    else if (trim)
    {
        std::unique_ptr<char[]> trimmed(GetTrimmedString(utf8.constData(), length, start, end, false));
        text = QString::fromUtf8(trimmed.get());
        lhs = QString::fromUtf8(name);
        // The name came with quotes already, so use tells the caller whether it needs them.
        if (name.startsWith('"'))
            use = NameRequiresDelimiter(name.constData(), this);
    }
    else
    {
        int found = 0;
        // Without a left side there is no name to check, and lhs keeps what the caller passed in.
        if (!FindLHSLength(utf8.constData(), found))
            return true;
        const QByteArray before = utf8.left(found);
        lhs = QString::fromUtf8(before);
        if (before.startsWith('"') && !before.contains('_'))
            use = NameRequiresDelimiter(before.constData(), this);
    }
    // A name with a square bracket is refused, since brackets enclose measurement references.
    return !lhs.contains(QLatin1Char('[')) && !lhs.contains(QLatin1Char(']'));
}
