// The MathML writer of the string generator: expressions and names.
#include "ASTNode.h"
#include "ExpressionResultInfo.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcManager.h"
#include "ZCalcStringGenerator.h"
#include "ZCalcTransformHelper.h"
#include "symbol.h"
#include "symlist.h"
#include <QRegularExpression>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace ZCalcParserLib;

namespace
{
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
constexpr char16_t kRealNumbers = 0x211D;
constexpr char16_t kInfinity = 0x221E;
constexpr char16_t kFirstSubscriptDigit = 0x2080;
constexpr char16_t kLastSubscriptDigit = 0x2089;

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

bool IsSubscriptDigit(QChar c)
{
    return c.unicode() >= kFirstSubscriptDigit && c.unicode() <= kLastSubscriptDigit;
}

// Names, units and unparsed text are the user's: markup characters in them would break the element.
QString Escaped(QString text)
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
    genmml(mRoot, 0, 0);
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
        ZCalcManager* manager = ZCalcManager::Instance();
        shown = manager ? manager->GetResourceString(NotANumberString) : QString();
    }
    else if (std::isinf(number))
    {
        shown = number < 0 ? QStringLiteral("-") + QChar(kInfinity) : QString(QChar(kInfinity));
    }
    else
    {
        if (!ZCalcExpressionHelper::FormatCalculationValue(source, number, shown))
            shown = QString::number(number, 'g', 6);
        if (mUsesDecimalComma)
            shown.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    mText += Escaped(shown);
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

// --- Nodes ---

void ZCalcStringGenerator::GenMMLOperator(ASTNode* node, const QString& op, bool red, int depth)
{
    genmml(node->left.node, depth + 1, 0);
    if (red)
        mText += kRedStyle;
    mText += gettag(mmlOperator, 0);
    mText += op;
    mText += gettag(mmlOperator, 1);
    if (red)
        mText += kStyleEnd;
    genmml(node->right.node, depth + 1, 0);
}

void ZCalcStringGenerator::GenMMLFenced(ASTNode* operand, bool fence, int depth)
{
    if (fence)
        mText += kFencedParensString;
    genmml(operand, depth + 1, 0);
    if (fence)
        mText += kFencedEndingString;
}

void ZCalcStringGenerator::genmml(ASTNode* node, int depth, int position)
{
    if (!node)
        return;
    const bool entryColorStyleOpen = mColorStyleOpen;
    bool styled = false;
    if (node->state == EvaluationError)
    {
        mText += kRedStyle;
        mColorStyleOpen = true;
        styled = true;
    }
    else if (!mColorStyleOpen && node->state == WaitingForSymbol && !mStandaloneMML)
    {
        mText += kWhiteStyle;
        styled = true;
    }

    const auto operatorOf = [](FuncType type)
    {
        const char* text = ZCalcFunctionInfo::GetFunctionMML(type);
        return text ? QString::fromUtf8(text) : QString();
    };
    const auto functionOperator = [&](FuncType type)
    {
        const QString op = operatorOf(type);
        // A type the table lacks takes its operands with it.
        if (!op.isNull())
            GenMMLOperator(node, op, false, depth);
    };
    const symbol* sym = node->left.sym;
    bool callClosesStyle = false;

    switch (node->type)
    {
    case NumberLiteral:
    case DegreesLiteral:
    case InfinityLiteral:
        mText += gettag(mmlNumber, 0);
        AppendNumStr(node);
        mText += gettag(mmlNumber, 1);
        break;
    case Reference:
        if (!sym)
        {
            const QString kept = node->right.text ? QString::fromUtf8(node->right.text) : QString();
            const bool quoted = !kept.startsWith(QLatin1Char('[')) && !kept.startsWith(QLatin1Char('"'));
            genmmlname(mmlIdentifier, kept, quoted, nullptr, nullptr);
        }
        else if (styled)
        {
            genmmlname(mmlIdentifier, QString::fromUtf8(sym->name), sym->delimiterUse != NoDelimiter, nullptr,
                       nullptr);
        }
        else
        {
            genmmlname(mmlMeasIdentifier, QString::fromUtf8(sym->name), sym->delimiterUse != NoDelimiter, sym,
                       node->right.node);
        }
        break;
    case Add:
        functionOperator(FuncAdd);
        break;
    case Subtract:
        functionOperator(FuncSubtract);
        break;
    case Multiply:
    case ImpliedMultiply:
        if (ImplicitMultiplicationRequiresSpace(node))
        {
            functionOperator(FuncMultiply);
        }
        else
        {
            genmml(node->left.node, depth + 1, 0);
            genmml(node->right.node, depth + 1, 0);
        }
        break;
    case Divide:
        mText += gettag(mmlFraction, 0);
        mText += gettag(mmlRow, 0);
        genmml(node->left.node, depth + 1, 0);
        mText += gettag(mmlRow, 1);
        mText += gettag(mmlRow, 0);
        genmml(node->right.node, depth + 1, 0);
        mText += gettag(mmlRow, 1);
        mText += gettag(mmlFraction, 1);
        break;
    case AbsoluteValue:
        genmmlelem(mmlOperator, QStringLiteral("|"));
        genmml(node->left.node, depth + 1, 0);
        genmmlelem(mmlOperator, QStringLiteral("|"));
        break;
    case UnaryPlus:
    case Negate:
    {
        genmmlelem(mmlOperator, node->type == UnaryPlus ? QStringLiteral("+") : QStringLiteral("-"));
        const ASTNode* operand = node->left.node;
        GenMMLFenced(node->left.node,
                     operand && !IsConstantOrRef(operand->type) && !IsFactorOperation(operand->type) &&
                         operand->type != Parentheses,
                     depth);
        break;
    }
    case Power:
    case SuperscriptPower:
    {
        const ASTNode* base = node->left.node;
        mText += gettag(mmlSuperscript, 0);
        mText += gettag(mmlRow, 0);
        GenMMLFenced(node->left.node, base && !IsConstantOrRef(base->type) && base->type != Parentheses,
                     depth);
        mText += gettag(mmlRow, 1);
        mText += gettag(mmlRow, 0);
        genmml(node->right.node, depth + 1, 0);
        mText += gettag(mmlRow, 1);
        mText += gettag(mmlSuperscript, 1);
        break;
    }
    case Greater:
        functionOperator(FuncGreater);
        break;
    case Less:
        functionOperator(FuncLess);
        break;
    case NotEqual:
        functionOperator(FuncNotEqual);
        break;
    case Equal:
        functionOperator(FuncEqual);
        break;
    case GreaterEqual:
        functionOperator(FuncGreaterEqual);
        break;
    case LessEqual:
        functionOperator(FuncLessEqual);
        break;
    case FunctionCall:
        callClosesStyle = true;
        genmmlfunc(node, sym ? sym->functionType : FuncType(-1), sym ? sym->name : nullptr, depth, position,
                   styled, entryColorStyleOpen);
        break;
    case UserFunctionCall:
        callClosesStyle = true;
        genmmlfunc(node, FuncType(-1), sym ? sym->name : nullptr, depth, position, styled,
                   entryColorStyleOpen);
        break;
    case TransformedCall:
    {
        callClosesStyle = true;
        const ZCalcTransformHelper* holder = node->left.transform;
        const QByteArray name = holder ? holder->GetFunctionName().toUtf8() : QByteArray();
        genmmlfunc(node, holder ? holder->GetFunctionType() : FuncType(-1),
                   holder ? name.constData() : nullptr, depth, position, styled, entryColorStyleOpen);
        break;
    }
    case UserFunctionDeclaration:
        mText += QLatin1Char('{');
        genmmlelem(mmlOperator, sym && sym->name ? Escaped(QString::fromUtf8(sym->name)) : QString());
        mText += kFencedParensString;
        RecGenMMLArguments(sym ? sym->dependencies : nullptr);
        mText += kFencedEndingString;
        mText += QLatin1Char('}');
        genmmlelem(mmlOperator, QStringLiteral("="));
        RecGenMMLStatements(node->right.node, depth, 0, true);
        break;
    case ArgumentList:
    {
        const bool empty = (node->left.node && node->left.node->type == EmptyParameter) ||
                           (node->right.node && node->right.node->type == EmptyParameter);
        GenMMLOperator(node, QString(QLatin1Char(mArgSeparator)), !mColorStyleOpen && empty, depth);
        break;
    }
    case Assignment:
    case BadAssignment:
        if (sym)
            genmmlname(mmlIdentifier, QString::fromUtf8(sym->name), sym->delimiterUse == QuotedOperatorName,
                       nullptr, nullptr);
        genmmlelem(mmlOperator, QStringLiteral("="));
        genmml(node->right.node, depth + 1, 0);
        break;
    case Parentheses:
        GenMMLFenced(node->left.node, true, depth);
        break;
    case ExpressionText:
        GenMMLExpressionText(node);
        break;
    case ModelRange:
        mText += kFencedCurlyBraceString;
        genmml(node->left.node, depth + 1, 0);
        mText += QLatin1Char(';');
        if (node->right.node)
            genmml(node->right.node, depth + 1, 0);
        else
            mText += QChar(kRealNumbers);
        mText += kFencedEndingString;
        break;
    case RangeBounds:
        genmml(node->left.node, depth + 1, 0);
        mText += QStringLiteral(" .. ");
        genmml(node->right.node, depth + 1, 0);
        break;
    default:
        std::printf("bad %d\n", int(node->type));
        break;
    }
    if (styled && !callClosesStyle)
        mText += kStyleEnd;
    mColorStyleOpen = entryColorStyleOpen;
}

void ZCalcStringGenerator::genmmlfunc(ASTNode* node, FuncType type, const char* name, int depth, int,
                                      bool styled, bool restoreColorStyleOpen)
{
    const auto styleEnd = [&]
    {
        if (!styled)
            return;
        mText += kStyleEnd;
        mColorStyleOpen = restoreColorStyleOpen;
    };
    // An invalid expression shows every call as typed.
    const bool generic = mResultInfo && !IsValidExpression(mResultInfo->validity);
    ASTNode* a = nullptr;
    ASTNode* b = nullptr;
    if (!generic && type == FuncSqrt)
    {
        mText += QStringLiteral("<msqrt>");
        genmml(node->right.node, depth + 1, 0);
        mText += QStringLiteral("</msqrt>");
        styleEnd();
        return;
    }
    if (!generic && type == FuncDerivative)
    {
        if (GetFunctionArguments(node, 1, 2, &a, &b))
        {
            mText += QStringLiteral("<mfrac><mrow><mi>d</mi>");
            genmml(a, depth + 1, 0);
            mText += QStringLiteral("</mrow><mrow><mi>d</mi>");
            genmml(b, depth + 1, 0);
            mText += QStringLiteral("</mrow></mfrac>");
        }
        styleEnd();
        return;
    }
    if (!generic && type == FuncIntegral)
    {
        if (!GetFunctionArguments(node, 0, 1, &a, &b))
        {
            styleEnd();
            return;
        }
        mText += QStringLiteral("<mo>&int;</mo>");
        styleEnd();
        genmml(a, depth + 1, 0);
        mText += QStringLiteral("<mi>d</mi>");
        genmml(b, depth + 1, 0);
        return;
    }
    genmmlelem(mmlOperator, name ? Escaped(QString::fromUtf8(name)) : QString());
    styleEnd();
    mText += kFencedParensString;
    genmml(node->right.node, depth + 1, 0);
    mText += kFencedEndingString;
}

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

void ZCalcStringGenerator::RecGenMMLArguments(const symlist* parameters)
{
    for (const symlist* cell = parameters; cell; cell = cell->next)
    {
        if (cell != parameters)
            mText += QLatin1Char(mArgSeparator);
        if (cell->sym)
            genmmlname(mmlMeasIdentifier, QString::fromUtf8(cell->sym->name),
                       cell->sym->delimiterUse != NoDelimiter, cell->sym, nullptr);
    }
}

void ZCalcStringGenerator::RecGenMMLStatements(ASTNode* node, int depth, int unused, bool braces)
{
    if (!node)
        return;
    if (node->type != StatementList)
    {
        genmml(node, depth + 1, unused);
        if (node->type != IfThen && node->type != IfThenElse)
            mText += QLatin1Char(';');
        return;
    }
    if (braces)
        mText += QLatin1Char('{');
    genmml(node->left.node, depth + 1, unused);
    mText += QLatin1Char(';');
    RecGenMMLStatements(node->right.node, depth + 1, unused, false);
    if (braces)
        mText += QLatin1Char('}');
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
    before = Escaped(before);
    error = Escaped(error);
    after = Escaped(after);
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
        mText += QLatin1Char('"') + Escaped(name) + QLatin1Char('"');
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
    const QString inside = Escaped(bracketed ? name.mid(1, name.size() - 2) : name);
    if (underscore < 0 && digit < 0)
    {
        if (!measurement)
        {
            genmmlelem(type, Escaped(name));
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
        layout(Escaped(name));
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
        mText += QLatin1Char('(') + Escaped(unit) + QLatin1Char(')');
    QString run;
    if (OwnsValidRunName(sym, qualifier, run))
        mText += QStringLiteral(", ") + Escaped(run);
}
