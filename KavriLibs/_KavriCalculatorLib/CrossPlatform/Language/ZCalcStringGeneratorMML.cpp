// The MathML writer of the string generator: expressions and names.
#include "ASTNode.h"
#include "ExpressionResultInfo.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcStringGenerator.h"
#include "ZCalcTransformedCall.h"
#include "symbol.h"
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace ZCalcParserLib;

namespace
{
// A value as its column's own number format shows it; false without the column.
bool FormatSourceValue(const ZData::IRepository* repository, const ExperimentUID& id, double value,
                       QString& text)
{
    ZData::IDataSource* source = repository ? repository->GetDataSource(id) : nullptr;
    if (!source)
        return false;
    text = source->GetNumberFormatter().GetTextualRepresentation(value);
    return true;
}

const QString kStandaloneMath =
    QStringLiteral("<math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\" "
                   "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">");
const QString kWhiteStyle = QStringLiteral("<mstyle color=\"white\">");
const QString kRedStyle = QStringLiteral("<mstyle color=\"red\">");
const QString kStyleEnd = QStringLiteral("</mstyle>");
const QString kMMLMeasColorTag = QStringLiteral("<mi color=\"white\">");
const QString kFencedParensString = QStringLiteral("<mfenced open=\"(\" close=\")\" separators=\"\">");
const QString kFencedSqBrcktString = QStringLiteral("<mfenced open=\"[\" close=\"]\" separators=\"\">");
const QString kFencedCurlyBraceString = QStringLiteral("<mfenced open=\"{\" close=\"}\" separators=\"\">");
const QString kFencedEndingString = QStringLiteral("</mfenced>");
const QString kDefaultValueWidth = QStringLiteral("+2em");

const QRegularExpression& SubscriptDigit()
{
    static const QRegularExpression pattern(QStringLiteral("[\u2080-\u2089]"));
    return pattern;
}

const QRegularExpression& NotSubscriptDigit()
{
    static const QRegularExpression pattern(QStringLiteral("[^\u2080-\u2089]"));
    return pattern;
}

// The digits the patterns above match.
bool IsSubscriptDigit(QChar c)
{
    return c.unicode() >= 0x2080 && c.unicode() <= 0x2089;
}

// Names, units and unparsed text are the user's: markup characters in them would break the element.
QString MarkupEscaped(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

QString PlainTag(const char* name, bool closing)
{
    return QString::asprintf(closing ? "</%s>" : "<%s>", name);
}
} // namespace

// --- Nodes ---

// Presentation MathML: operators as mo, numbers as mn, fractions and powers laid out, parentheses as fences;
// a node in error red, one waiting for a name white on the display.
class ZCalcStringGenerator::MathMLWriter : public Writer
{
public:
    using Writer::Writer;

private:
    QString PieceText(Piece piece) const override
    {
        switch (piece)
        {
        case OpenParenthesis:
            return kFencedParensString;
        case OpenRange:
            return kFencedCurlyBraceString;
        case CloseParenthesis:
        case CloseRange:
            return kFencedEndingString;
        case Equals:
            return QStringLiteral("<mo>=</mo>");
        default:
            return ZCalcTextLayout::PieceText(piece);
        }
    }

    // Inside a red node nothing is white again.
    Style BeginStyle(const ASTNode* node) override
    {
        Style style;
        style.outerOpen = mGenerator.mColorStyleOpen;
        if (node->state == EvaluationError)
        {
            Append(kRedStyle);
            mGenerator.mColorStyleOpen = true;
            style.open = true;
        }
        else if (!mGenerator.mColorStyleOpen && node->state == WaitingForSymbol && !mGenerator.mStandaloneMML)
        {
            Append(kWhiteStyle);
            style.open = true;
        }
        return style;
    }

    void EndStyle(Style& style) override
    {
        if (style.open)
            Append(kStyleEnd);
        style.open = false;
        mGenerator.mColorStyleOpen = style.outerOpen;
    }

    void EndCallStyle(const ASTNode*, Style& style) override { EndStyle(style); }

    void Number(const ASTNode* literal) override
    {
        Append(mGenerator.gettag(mmlNumber, 0));
        mGenerator.AppendNumStr(literal);
        Append(mGenerator.gettag(mmlNumber, 1));
    }

    // A marked reference is written plain, without the colour and the unit of a column.
    void ReferenceName(ASTNode* reference, const Style& style) override
    {
        const symbol* sym = reference->left.sym;
        if (!sym)
        {
            const QString kept = reference->right.text ? QString::fromUtf8(reference->right.text) : QString();
            const bool quoted = !kept.startsWith(QLatin1Char('[')) && !kept.startsWith(QLatin1Char('"'));
            mGenerator.genmmlname(mmlIdentifier, kept, quoted, nullptr, nullptr);
        }
        else if (style.open)
        {
            mGenerator.genmmlname(mmlIdentifier, QString::fromUtf8(sym->name),
                                  sym->delimiterUse != NoDelimiter, nullptr, nullptr);
        }
        else
        {
            mGenerator.genmmlname(mmlMeasIdentifier, QString::fromUtf8(sym->name),
                                  sym->delimiterUse != NoDelimiter, sym, reference->right.node);
        }
    }

    void Name(const QString& name) override { mGenerator.genmmlelem(mmlOperator, MarkupEscaped(name)); }

    void Parameter(const symbol* parameter) override
    {
        if (parameter)
            mGenerator.genmmlname(mmlMeasIdentifier, QString::fromUtf8(parameter->name),
                                  parameter->delimiterUse != NoDelimiter, parameter, nullptr);
    }

    void AssignmentTarget(ASTNode* assignment) override
    {
        if (const symbol* target = assignment->left.sym)
            mGenerator.genmmlname(mmlIdentifier, QString::fromUtf8(target->name),
                                  target->delimiterUse == QuotedOperatorName, nullptr, nullptr);
    }

    void ArgumentSeparator(bool flagged) override
    {
        const bool red = !mGenerator.mColorStyleOpen && flagged;
        if (red)
            Append(kRedStyle);
        mGenerator.genmmlelem(mmlOperator, PieceText(Separator));
        if (red)
            Append(kStyleEnd);
    }

    void UnparsedText(const ASTNode* text) override { mGenerator.GenMMLExpressionText(text); }

    // Fractions and powers set their operands in rows of a frame; signs and bars are operators.
    static bool Framed(NodeType type, mmlTagType& frame)
    {
        frame = type == Divide ? mmlFraction : mmlSuperscript;
        return type == Divide || type == Power || type == SuperscriptPower;
    }

    void OpenOperation(ASTNode* operation) override
    {
        mmlTagType frame;
        if (Framed(operation->type, frame))
            Append(mGenerator.gettag(frame, 0) + mGenerator.gettag(mmlRow, 0));
        else if (IsUnaryOperation(operation->type))
            mGenerator.genmmlelem(mmlOperator, mGenerator.GetOpStr(operation->type));
    }

    // A product whose factors read apart without a sign shows none.
    void Operator(ASTNode* operation) override
    {
        mmlTagType frame;
        if (Framed(operation->type, frame))
        {
            Append(mGenerator.gettag(mmlRow, 1) + mGenerator.gettag(mmlRow, 0));
            return;
        }
        if (OperatorFunction(operation->type) == FuncMultiply &&
            !ImplicitMultiplicationRequiresSpace(operation))
            return;
        const char* text = ZCalcFunctionInfo::GetFunctionMML(OperatorFunction(operation->type));
        mGenerator.genmmlelem(mmlOperator, text ? QString::fromUtf8(text) : QString());
    }

    void CloseOperation(ASTNode* operation) override
    {
        mmlTagType frame;
        if (Framed(operation->type, frame))
            Append(mGenerator.gettag(mmlRow, 1) + mGenerator.gettag(frame, 1));
        else if (operation->type == AbsoluteValue)
            mGenerator.genmmlelem(mmlOperator, mGenerator.GetOpStr(operation->type));
    }

    // Fences only where the layout would hide the grouping: after a sign and around a power's base.
    bool Encloses(const ASTNode* parent, const ASTNode* operand) const override
    {
        switch (parent->type)
        {
        case UnaryPlus:
        case Negate:
            return SplitBySign(operand);
        case Power:
        case SuperscriptPower:
            return operand == parent->left.node && !StandsAlone(operand);
        default:
            return false;
        }
    }

    // A valid expression shows a square root, a derivative and an integral in their mathematical form.
    bool WritesCall(ASTNode* call, Style& style) override
    {
        if (mGenerator.mResultInfo && !IsValidExpression(mGenerator.mResultInfo->validity))
            return false;
        ASTNode* a = nullptr;
        ASTNode* b = nullptr;
        switch (FunctionOf(call))
        {
        case FuncSqrt:
            Append(QStringLiteral("<msqrt>"));
            Write(call->right.node);
            Append(QStringLiteral("</msqrt>"));
            EndStyle(style);
            return true;
        case FuncDerivative:
            if (GetFunctionArguments(call, 1, 2, &a, &b))
            {
                Append(QStringLiteral("<mfrac><mrow><mi>d</mi>"));
                Write(a);
                Append(QStringLiteral("</mrow><mrow><mi>d</mi>"));
                Write(b);
                Append(QStringLiteral("</mrow></mfrac>"));
            }
            EndStyle(style);
            return true;
        case FuncIntegral:
            if (!GetFunctionArguments(call, 0, 1, &a, &b))
            {
                EndStyle(style);
                return true;
            }
            Append(QStringLiteral("<mo>&int;</mo>"));
            EndStyle(style);
            Write(a);
            Append(QStringLiteral("<mi>d</mi>"));
            Write(b);
            return true;
        default:
            return false;
        }
    }

    bool WritesBranches() const override { return false; }
    void Unwritten(const ASTNode* node) override { std::printf("bad %d\n", int(node->type)); }

    static FuncType FunctionOf(const ASTNode* call)
    {
        if (call->type == TransformedCall)
            return call->left.transform ? call->left.transform->GetFunctionType() : FuncNoSymbol;
        return call->type == FunctionCall && call->left.sym ? call->left.sym->functionType : FuncNoSymbol;
    }
};

// --- Whole expression ---

int ZCalcStringGenerator::GenerateMMLString(QString& text, const ExperimentUID& source, bool tableRow,
                                            bool showValue, bool standalone, const QString* width)
{
    if (!mRoot)
        return 0;
    // A standalone document is one math element, whatever root was asked for.
    const mmlTagType rootKind = tableRow && !standalone ? mmlTableRow : mmlMath;
    mStandaloneMML = standalone;
    mText.clear();
    if (mStandaloneMML)
    {
        mText += kStandaloneMath;
    }
    else
    {
        mText += gettag(rootKind, 0);
        mText += kWhiteStyle;
    }
    MathMLWriter(*this).Write(mRoot);
    if (showValue)
        GenMMLValue(source, width);
    if (!mStandaloneMML)
        mText += kStyleEnd;
    mText += gettag(rootKind, 1);
    text = mText;
    return 0;
}

int ZCalcStringGenerator::GenerateMMLString(QString& text, const ExperimentUID& source, unsigned int flags,
                                            const QString*)
{
    return GenerateMMLString(text, source, (flags & kMMLTableRow) != 0, (flags & kMMLShowValue) != 0,
                             (flags & kMMLStandalone) != 0, nullptr);
}

void ZCalcStringGenerator::GenMMLValue(const ExperimentUID& source, const QString* width)
{
    if (!mResultInfo || mResultInfo->validity != Valid || !IsSingleValueData(mResultInfo->resultType))
        return;
    // A constant definition shows its value already.
    const bool assignment = mRoot->type == Assignment || mRoot->type == BadAssignment;
    const ASTNode* value = assignment ? mRoot->right.node : nullptr;
    if (value && (value->type == NumberLiteral || value->type == DegreesLiteral))
        return;
    mText += QStringLiteral("<mpadded width=\"");
    mText += width && !width->isEmpty() ? *width : kDefaultValueWidth;
    mText += QStringLiteral("\"/>=");
    const double number = mResultInfo->value;
    QString shown;
    if (std::isnan(number))
    {
        shown = ResourceString(NotANumberString);
    }
    else if (std::isinf(number))
    {
        const QChar infinity(0x221E);
        shown = number < 0 ? QStringLiteral("-") + infinity : QString(infinity);
    }
    else
    {
        if (!FormatSourceValue(mRepository, source, number, shown))
            shown = QString::number(number, 'g', 6);
        if (mUsesDecimalComma)
            shown.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    mText += MarkupEscaped(shown);
}

QString ZCalcStringGenerator::gettag(mmlTagType type, int closing) const
{
    const bool white = !mStandaloneMML && !mColorStyleOpen;
    switch (type)
    {
    case mmlMath:
        return PlainTag("math", closing);
    case mmlRow:
        return PlainTag("mrow", closing);
    case mmlOperator:
        return PlainTag("mo", closing);
    case mmlNumber:
        return PlainTag("mn", closing);
    case mmlIdentifier:
        return PlainTag("mi", closing);
    case mmlMeasIdentifier:
        return !closing && white ? kMMLMeasColorTag : PlainTag("mi", closing);
    case mmlMeasStyle:
        return !closing && white ? kWhiteStyle : PlainTag("mstyle", closing);
    case mmlFraction:
        return PlainTag("mfrac", closing);
    case mmlSuperscript:
        return PlainTag("msup", closing);
    case mmlSubscript:
        return PlainTag("msub", closing);
    case mmlFenced:
        return PlainTag("mfenced", closing);
    case mmlTableRow:
        return closing ? QStringLiteral("</mtd></mtr>") : QStringLiteral("<mtr><mtd columnalign='left'>");
    }
    return QString();
}

// --- Calls ---

ASTNode* ZCalcStringGenerator::getfuncarg(ASTNode* call, int n)
{
    if (!call || (call->type != FunctionCall && call->type != TransformedCall) || n < 0)
        return nullptr;
    ASTNode* list = call->right.node;
    if (!list)
        return nullptr;
    if (n == 0)
        return list->type == ArgumentList ? list->left.node : list;
    // Only argument lists lead on: the right link of any other node is not an argument.
    ASTNode* reached = list;
    for (int i = 0; i < n; ++i)
    {
        if (!reached || reached->type != ArgumentList)
            return nullptr;
        reached = reached->right.node;
    }
    if (!reached)
        return nullptr;
    return reached->type == ArgumentList ? reached->left.node : reached;
}

bool ZCalcStringGenerator::GetFunctionArguments(ASTNode* call, int n1, int n2, ASTNode** first,
                                                ASTNode** second)
{
    if (!call || !first || !second)
        return false;
    if (call->type == TransformedCall && call->left.transform)
    {
        *first = call->left.transform->GetDataArgumentNode();
        *second = call->left.transform->GetIndependentArgumentNode();
    }
    else
    {
        *first = getfuncarg(call, n1);
        *second = getfuncarg(call, n2);
    }
    return *first && *second;
}

// --- Text of a failed parse ---

void ZCalcStringGenerator::SplitString(const char* text, int length, unsigned int start, unsigned char count,
                                       QString& before, QString& error, QString& after)
{
    const unsigned int total = unsigned(length);
    unsigned int n = total <= start ? 1u : count;
    const unsigned int p = start < total ? start : total - 1;
    if (p + n >= total)
    {
        before = QString::fromUtf8(text, int(p));
        error = QString::fromUtf8(text + p, int(total - p));
        after.clear();
    }
    else
    {
        if (n == 0)
            n = 1;
        before = QString::fromUtf8(text, int(p));
        error = QString::fromUtf8(text + p, int(n));
        after = QString::fromUtf8(text + p + n, int(total - p - n));
    }
    before = MarkupEscaped(before);
    error = MarkupEscaped(error);
    after = MarkupEscaped(after);
}

void ZCalcStringGenerator::GenMMLExpressionText(const ASTNode* node)
{
    const char* text = node->left.text;
    const int length = text ? int(std::strlen(text)) : 0;
    if (length == 0)
        return;
    QString before;
    QString error;
    QString after;
    SplitString(text, length, node->right.u32, node->spacing[3], before, error, after);
    const auto plain = [this](const QString& part)
    {
        if (!mStandaloneMML)
            mText += kWhiteStyle;
        mText += part;
        if (!mStandaloneMML)
            mText += kStyleEnd;
    };
    plain(before);
    // The error part takes the colour around it.
    mText += error;
    if (!after.isEmpty())
        plain(after);
}

// --- Names ---

void ZCalcStringGenerator::genmmlelem(mmlTagType type, const QString& text)
{
    mText += gettag(type, 0);
    mText += text;
    mText += gettag(type, 1);
}

QString ZCalcStringGenerator::RemoveExtraneousUnderscores(const QString& name)
{
    if (!name.contains(QLatin1Char('_')))
        return name;
    QString result;
    result.reserve(name.size());
    const int size = name.size();
    for (int i = 0; i < size;)
    {
        if (name[i] != QLatin1Char('_'))
        {
            result += name[i++];
            continue;
        }
        const int runStart = i;
        while (i < size && name[i] == QLatin1Char('_'))
            ++i;
        const bool beforeDigit = i < size && IsSubscriptDigit(name[i]);
        // A leading run has nothing before it and goes like any run in front of a digit.
        const bool afterDigit = runStart > 0 && IsSubscriptDigit(name[runStart - 1]);
        if (!beforeDigit || afterDigit)
            result += QLatin1Char('_');
    }
    return result;
}

void ZCalcStringGenerator::genmmlname(mmlTagType type, QString name, bool quoted, const symbol* sym,
                                      const ASTNode* qualifier)
{
    if (quoted)
    {
        mText += gettag(type, 0);
        mText += QLatin1Char('"') + MarkupEscaped(name) + QLatin1Char('"');
        mText += gettag(type, 1);
        return;
    }
    int underscore = -1;
    int digit = -1;
    if (name.startsWith(QLatin1Char('"')))
    {
        name = name.mid(1, name.size() - 2);
    }
    else
    {
        name = RemoveExtraneousUnderscores(name);
        underscore = name.indexOf(QLatin1Char('_'));
        digit = name.indexOf(SubscriptDigit());
    }
    const bool measurement = type == mmlMeasIdentifier;
    const bool bracketed = measurement && name.startsWith(QLatin1Char('['));
    const QString inside = MarkupEscaped(bracketed ? name.mid(1, name.size() - 2) : name);
    if (underscore < 0 && digit < 0)
    {
        if (!measurement)
        {
            genmmlelem(type, MarkupEscaped(name));
            return;
        }
        if (bracketed)
            mText += kFencedSqBrcktString;
        mText += gettag(type, 0);
        mText += inside;
        genmmlnamesuffix(sym, qualifier);
        mText += gettag(type, 1);
        if (bracketed)
            mText += kFencedEndingString;
        return;
    }
    const auto layout = [&](const QString& text)
    {
        if (underscore < 0)
            genmmlnamesubrec(text);
        else if (digit < 0)
            genmmlnameuscrec(text);
        else
            genmmlnamerec(text);
    };
    if (!measurement)
    {
        layout(MarkupEscaped(name));
        return;
    }
    if (bracketed)
        mText += kFencedSqBrcktString;
    mText += gettag(mmlMeasStyle, 0);
    layout(inside);
    genmmlnamesuffix(sym, qualifier);
    mText += kStyleEnd;
    if (bracketed)
        mText += kFencedEndingString;
}

void ZCalcStringGenerator::genmmlnamerec(const QString& name)
{
    const int underscore = name.indexOf(QLatin1Char('_'));
    const int digit = name.indexOf(SubscriptDigit());
    if (digit < 0 && underscore < 0)
    {
        genmmlelem(mmlIdentifier, name);
        return;
    }
    if (underscore < 0)
    {
        genmmlnamesubrec(name);
        return;
    }
    if (digit < 0)
    {
        genmmlnameuscrec(name);
        return;
    }
    const QString rest = name.mid(underscore + 1);
    if (underscore < digit)
    {
        mText += QStringLiteral("<msub>");
        genmmlelem(mmlIdentifier, name.left(underscore));
        if (name.indexOf(QLatin1Char('_'), underscore + 1) < 0)
            genmmlnamesubrec(rest);
        else
            genmmlnamerec(rest);
        mText += QStringLiteral("</msub>");
        return;
    }
    // The underscore is not a subscript digit, so the digit run ends at it at the latest.
    const int end = name.indexOf(NotSubscriptDigit(), digit);
    if (end == underscore)
    {
        mText += QStringLiteral("<msub>");
        genmmlelem(mmlIdentifier, name.left(digit));
        mText += QStringLiteral("<msub>");
        genmmlsubnumelem(name.mid(digit, underscore - digit));
        genmmlnamerec(rest);
        mText += QStringLiteral("</msub></msub>");
        return;
    }
    mText += QStringLiteral("<mrow><msub>");
    genmmlelem(mmlIdentifier, name.left(digit));
    genmmlsubnumelem(name.mid(digit, end - digit));
    mText += QStringLiteral("</msub><msub>");
    genmmlelem(mmlIdentifier, name.mid(end, underscore - end));
    genmmlnamerec(rest);
    mText += QStringLiteral("</msub></mrow>");
}

void ZCalcStringGenerator::genmmlnameuscrec(const QString& name)
{
    const int underscore = name.indexOf(QLatin1Char('_'));
    if (underscore < 0)
    {
        genmmlelem(mmlIdentifier, name);
        return;
    }
    if (name.indexOf(QLatin1Char('_'), underscore + 1) >= 0)
    {
        mText += QStringLiteral("<msub>");
        genmmlelem(mmlIdentifier, name.left(underscore));
        genmmlnameuscrec(name.mid(underscore + 1));
        mText += QStringLiteral("</msub>");
        return;
    }
    genmmlnamesub(name, underscore, name.size() - underscore - 1, false);
}

void ZCalcStringGenerator::genmmlnamesubrec(const QString& name)
{
    const int digit = name.indexOf(SubscriptDigit());
    if (digit < 0)
    {
        genmmlelem(mmlIdentifier, name);
        return;
    }
    const int end = name.indexOf(NotSubscriptDigit(), digit);
    if (end < 0)
    {
        genmmlnamesub(name, digit, name.size() - digit, true);
        return;
    }
    mText += QStringLiteral("<mrow>");
    genmmlnamesub(name.left(end), digit, end - digit, true);
    const QString rest = name.mid(end);
    if (rest.indexOf(SubscriptDigit()) >= 0)
        genmmlnamesubrec(rest);
    else
        genmmlelem(mmlIdentifier, rest);
    mText += QStringLiteral("</mrow>");
}

void ZCalcStringGenerator::genmmlnamesub(const QString& name, int baseLength, int subscriptLength,
                                         bool digits)
{
    if (baseLength > 0)
    {
        mText += QStringLiteral("<msub>");
        genmmlelem(mmlIdentifier, name.left(baseLength));
    }
    const QString subscript = name.right(subscriptLength);
    if (digits)
        genmmlsubnumelem(subscript);
    else
        genmmlelem(mmlIdentifier, subscript);
    if (baseLength > 0)
        mText += QStringLiteral("</msub>");
}

void ZCalcStringGenerator::genmmlsubnumelem(const QString& digits)
{
    QString plain;
    plain.reserve(digits.size());
    for (const QChar c : digits)
        plain += QChar((c.unicode() + 176) % 256);
    genmmlelem(mmlNumber, plain);
}

void ZCalcStringGenerator::genmmlnamesuffix(const symbol* sym, const ASTNode* qualifier)
{
    if (!sym || !qualifier)
        return;
    QString unit;
    if (OwnsValidUnitName(sym, qualifier, unit) && !unit.isEmpty())
        mText += QLatin1Char('(') + MarkupEscaped(unit) + QLatin1Char(')');
    QString run;
    if (OwnsValidRunName(sym, qualifier, run))
        mText += QStringLiteral(", ") + MarkupEscaped(run);
}
