#include "ZCalcStringGenerator.h"
#include "ASTNode.h"
#include "FunctionTokens.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "QStringHelper.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcManager.h"
#include "ZCalcTransformHelper.h"
#include "ZHWResourceInfo.h"
#include "ZLocaleSettings.h"
#include "ZUnitInfo.h"
#include "symbol.h"
#include "symlist.h"
#include <cstdio>

using namespace ZCalcParserLib;

namespace
{
const QString kBlackSpan = QStringLiteral("<span style=\"color:#000000;\">");
const QString kRedSpan = QStringLiteral("<span style=\"color:#ff0000;\">");
const QString kSpanEnd = QStringLiteral("</span>");
const QString kMarkupBlank = QStringLiteral("&nbsp;");
constexpr char16_t kRealNumbers = 0x211D;
constexpr char16_t kInfinity = 0x221E;
constexpr char16_t kDegree = 0x00B0;
constexpr char16_t kIdentifierMark = 0x001A;
constexpr uint32_t kNoUnit = 0xFFFFFFFFu;

bool IsBracketed(const QString& name)
{
    return name.size() >= 2 && name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'));
}

QString FunctionName(FuncType type)
{
    if (ZCalcManager* manager = ZCalcManager::Instance())
        return manager->GetCalcFunctionInfo()->GetFunctionNameOfType(type);
    const int row = ZCalcFunctionInfo::GetFunctionIndex(type);
    return row < int(FunctionTokenCount) ? QString::fromUtf8(FunctionTokens[row].name) : QString();
}

QString Escaped(QString text)
{
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}
} // namespace

ZCalcStringGenerator::ZCalcStringGenerator(const ExpressionConfigurationInfo& config, ASTNode* root,
                                           ExpressionResultInfo* info, bool useMarkup,
                                           bool omitAssignmentTarget, bool showLatestRunName,
                                           bool useSourceIDs, bool omitLoneUnits)
    : mUseMarkup(useMarkup), mOmitAssignmentTarget(omitAssignmentTarget),
      mShowLatestRunName(showLatestRunName), mUseSourceIDs(useSourceIDs), mOmitLoneUnits(omitLoneUnits),
      mUsesDecimalComma(config.usesDecimalComma), mArgSeparator(config.usesDecimalComma ? ';' : ','),
      mRightToLeft(ZLocaleSettings::sLocaleSettingsInstance.GetApplicationUsesRightToLeftLayout()),
      mRoot(root), mResultInfo(info)
{
}

QString ZCalcStringGenerator::ConvertNumberStringToSuperscript(const char* text, bool& allDigits)
{
    static const char16_t kDigits[10] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                         0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    allDigits = true;
    QString result;
    if (!text)
        return result;
    for (const char* p = text; *p; ++p)
    {
        if (*p == '-' && p == text)
            result.append(QChar(0x207B));
        else if (*p >= '0' && *p <= '9')
            result.append(QChar(kDigits[*p - '0']));
        else
            allDigits = false;
    }
    return result;
}

int ZCalcStringGenerator::GenerateInfixString(QString& text)
{
    if (!mRoot)
    {
        text.clear();
        return 0;
    }
    mText.clear();
    if (!mUseMarkup)
    {
        RecGenInfix(mRoot, 0, 0);
    }
    else if (mRoot->type == ExpressionText)
    {
        mText += kRedSpan;
        mText += QString::fromUtf8(mRoot->left.text);
        mText += kSpanEnd;
    }
    else
    {
        mText += kBlackSpan;
        RecGenInfix(mRoot, 0, 0);
        mText += kSpanEnd;
    }
    text = mText;
    return 0;
}

void ZCalcStringGenerator::AppendRightToLeftMark()
{
    if (mUseDirectionMarks && mRightToLeft)
        mText += QStringHelper::mRightToLeftMarker;
}

void ZCalcStringGenerator::AppendDirectionMark()
{
    if (mUseDirectionMarks)
        mText += mRightToLeft ? QStringHelper::mRightToLeftMarker : QStringHelper::mLeftToRightMarker;
}

void ZCalcStringGenerator::RestoreSpacing(int count)
{
    for (int i = 0; i < count; ++i)
        mText += mUseMarkup ? kMarkupBlank : QStringLiteral(" ");
}

void ZCalcStringGenerator::AppendNumStr(const ASTNode* node)
{
    if (!node || !IsConstant(node->type))
        return;
    if (node->right.text)
    {
        mText += QString::fromUtf8(node->right.text);
        return;
    }
    if (node->type == InfinityLiteral)
    {
        if (node->left.u8 == 255)
            mText += QLatin1Char('-');
        else if (node->left.u8 == 1)
            mText += QLatin1Char('+');
        mText += QChar(kInfinity);
        return;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4g", node->left.number);
    mText += QString::fromLatin1(buffer);
    if (node->type == DegreesLiteral)
        mText += QChar(kDegree);
}

QString ZCalcStringGenerator::GetOpStr(NodeType type) const
{
    switch (type)
    {
    case Add:
        return FunctionName(FuncAdd);
    case Subtract:
        return FunctionName(FuncSubtract);
    case Multiply:
        return FunctionName(FuncMultiply);
    case Divide:
        return FunctionName(FuncDivide);
    case ImpliedMultiply:
        return QStringLiteral(" ");
    case AbsoluteValue:
        return QStringLiteral("|");
    case UnaryPlus:
        return QStringLiteral("+");
    case Negate:
        return QStringLiteral("-");
    case Power:
    case SuperscriptPower:
        return FunctionName(FuncPower);
    case Greater:
        return mUseMarkup ? QStringLiteral("&gt;") : FunctionName(FuncGreater);
    case Less:
        return mUseMarkup ? QStringLiteral("&lt;") : FunctionName(FuncLess);
    case NotEqual:
        return FunctionName(FuncNotEqual);
    case Equal:
        return FunctionName(FuncEqual);
    case GreaterEqual:
        return FunctionName(FuncGreaterEqual);
    case LessEqual:
        return FunctionName(FuncLessEqual);
    case ArgumentList:
        return QString(QLatin1Char(mArgSeparator));
    default:
        return QString();
    }
}

bool ZCalcStringGenerator::ImplicitMultiplicationRequiresSpace(const ASTNode* node)
{
    const ASTNode* a = node ? node->left.node : nullptr;
    const ASTNode* b = node ? node->right.node : nullptr;
    if (!a || !b)
        return true;
    if (a->type == Divide && ComparePrecedence(Multiply, b->type) < 0)
        return false;
    if (IsConstant(a->type) && b->type == Reference)
        return false;
    if (!IsConstant(a->type) || !IsFactorOperation(b->type))
        return true;
    return !(b->left.node && b->left.node->type == Reference);
}

QString ZCalcStringGenerator::ToSuperscript(const ASTNode* node)
{
    if (!node || node->type != NumberLiteral)
        return QString();
    bool allDigits = true;
    return ConvertNumberStringToSuperscript(node->right.text, allDigits);
}

void ZCalcStringGenerator::Operand(ASTNode* operand, NodeType parent, int depth)
{
    if (!operand)
        return;
    const bool enclose = GetNodePrecedence(operand->type) < GetNodePrecedence(parent);
    if (enclose)
        mText += QLatin1Char('(');
    RecGenInfix(operand, depth + 1, 0);
    if (enclose)
        mText += QLatin1Char(')');
}

int ZCalcStringGenerator::LeadingSpacing(const ASTNode* operand, NodeType parent)
{
    if (!operand || GetNodePrecedence(operand->type) < GetNodePrecedence(parent))
        return 0;
    switch (operand->type)
    {
    case Add:
    case Subtract:
    case Multiply:
    case Divide:
    case ImpliedMultiply:
    case Power:
    case SuperscriptPower:
    case Greater:
    case Less:
    case NotEqual:
    case Equal:
    case GreaterEqual:
    case LessEqual:
        return LeadingSpacing(operand->left.node, operand->type);
    case AbsoluteValue:
    case UserFunctionDeclaration:
    case RangeBounds:
    case ArgumentList:
        return 0;
    default:
        return operand->spacing[0];
    }
}

void ZCalcStringGenerator::RecGenInfixArguments(const symlist* parameters)
{
    for (const symlist* cell = parameters; cell; cell = cell->next)
    {
        if (cell != parameters)
            mText += QLatin1Char(mArgSeparator);
        if (cell->sym && cell->sym->name)
            mText += QString::fromUtf8(cell->sym->name);
    }
}

void ZCalcStringGenerator::RecGenInfixStatements(ASTNode* node, int depth, int unused, bool braces,
                                                 int finalCount)
{
    if (!node)
        return;
    if (node->type != StatementList)
    {
        RecGenInfix(node, depth + 1, unused);
        if (node->type != IfThen && node->type != IfThenElse)
        {
            RestoreSpacing(finalCount);
            mText += QLatin1Char(';');
        }
        return;
    }
    if (braces)
    {
        RestoreSpacing(node->spacing[0]);
        mText += QLatin1Char('{');
    }
    RecGenInfix(node->left.node, depth + 1, unused);
    RestoreSpacing(node->spacing[1]);
    mText += QLatin1Char(';');
    RecGenInfixStatements(node->right.node, depth + 1, unused, false, 0);
    if (braces)
    {
        RestoreSpacing(node->spacing[2]);
        mText += QLatin1Char('}');
    }
}

void ZCalcStringGenerator::RecGenInfix(ASTNode* node, int depth, int unused)
{
    if (!node)
        return;
    const bool red = mUseMarkup && node->state == EvaluationError;
    const bool call = node->type == FunctionCall || node->type == UserFunctionCall;
    if (red)
        mText += kRedSpan;
    const int s0 = node->spacing[0];
    const int s1 = node->spacing[1];
    const int s2 = node->spacing[2];
    switch (node->type)
    {
    case NumberLiteral:
    case DegreesLiteral:
    case InfinityLiteral:
        RestoreSpacing(s0);
        AppendNumStr(node);
        break;
    case Reference:
        RestoreSpacing(s0);
        mText += GenerateSymbolName(node, node->left.sym ? node->right.node : nullptr, false, false);
        break;
    case Add:
    case Subtract:
    case Multiply:
    case Divide:
    case Power:
    case Greater:
    case Less:
    case NotEqual:
    case Equal:
    case GreaterEqual:
    case LessEqual:
        Operand(node->left.node, node->type, depth);
        RestoreSpacing(s0);
        AppendRightToLeftMark();
        mText += GetOpStr(node->type);
        Operand(node->right.node, node->type, depth);
        break;
    case ImpliedMultiply:
        Operand(node->left.node, node->type, depth);
        if (ImplicitMultiplicationRequiresSpace(node))
        {
            AppendRightToLeftMark();
            // The blanks typed between two factors are recorded before the right factor; one more here
            // would grow the text on every parse and write.
            if (s0 == 0 && LeadingSpacing(node->right.node, node->type) == 0)
                mText += QLatin1Char(' ');
            else
                RestoreSpacing(s0);
        }
        else
        {
            RestoreSpacing(s0);
        }
        Operand(node->right.node, node->type, depth);
        break;
    case AbsoluteValue:
        // The language has no bars, so the text that must read back is the call of abs.
        mText += FunctionName(FuncAbs);
        AppendRightToLeftMark();
        mText += QLatin1Char('(');
        RecGenInfix(node->left.node, depth + 1, unused);
        AppendRightToLeftMark();
        mText += QLatin1Char(')');
        break;
    case UnaryPlus:
    case Negate:
    {
        RestoreSpacing(s0);
        mText += GetOpStr(node->type);
        const ASTNode* operand = node->left.node;
        const bool enclose = operand && !IsConstantOrRef(operand->type) &&
                             !IsFactorOperation(operand->type) && operand->type != Parentheses &&
                             GetNodePrecedence(operand->type) < GetNodePrecedence(node->type);
        if (enclose)
            mText += QLatin1Char('(');
        RecGenInfix(node->left.node, depth + 1, unused);
        if (enclose)
            mText += QLatin1Char(')');
        break;
    }
    case SuperscriptPower:
        Operand(node->left.node, node->type, depth);
        if (node->right.node)
        {
            RestoreSpacing(node->right.node->spacing[0]);
            mText += ToSuperscript(node->right.node);
        }
        break;
    case FunctionCall:
    case UserFunctionCall:
        RestoreSpacing(s0);
        if (node->left.sym && node->left.sym->name)
            mText += QString::fromUtf8(node->left.sym->name);
        RestoreSpacing(s1);
        if (red)
            mText += kSpanEnd;
        AppendRightToLeftMark();
        mText += QLatin1Char('(');
        RecGenInfix(node->right.node, depth + 1, unused);
        RestoreSpacing(s2);
        AppendRightToLeftMark();
        mText += QLatin1Char(')');
        break;
    case UserFunctionDeclaration:
        mText += QLatin1Char('{');
        RestoreSpacing(s0);
        if (node->left.sym && node->left.sym->name)
            mText += QString::fromUtf8(node->left.sym->name);
        AppendRightToLeftMark();
        mText += QLatin1Char('(');
        RecGenInfixArguments(node->left.sym ? node->left.sym->dependencies : nullptr);
        AppendRightToLeftMark();
        mText += QLatin1Char(')');
        RestoreSpacing(s1);
        mText += QLatin1Char('}');
        RestoreSpacing(s2);
        mText += QLatin1Char('=');
        RecGenInfixStatements(node->right.node, depth, unused, true, node->spacing[3]);
        break;
    case TransformedCall:
        RestoreSpacing(s0);
        if (node->left.transform)
            mText += node->left.transform->GetFunctionName();
        RestoreSpacing(s1);
        AppendRightToLeftMark();
        mText += QLatin1Char('(');
        RecGenInfix(node->right.node, depth + 1, unused);
        RestoreSpacing(s2);
        AppendRightToLeftMark();
        mText += QLatin1Char(')');
        break;
    case ArgumentList:
    {
        RecGenInfix(node->left.node, depth + 1, unused);
        RestoreSpacing(s0);
        const bool empty = (node->left.node && node->left.node->type == EmptyParameter) ||
                           (node->right.node && node->right.node->type == EmptyParameter);
        if (mUseMarkup && empty)
            mText += kRedSpan;
        AppendRightToLeftMark();
        mText += QLatin1Char(mArgSeparator);
        if (mUseMarkup && empty)
            mText += kSpanEnd;
        RecGenInfix(node->right.node, depth + 1, unused);
        break;
    }
    case Assignment:
    case BadAssignment:
        if (!mOmitAssignmentTarget)
        {
            RestoreSpacing(s0);
            AppendDirectionMark();
            const bool suppressQuotes = !node->left.sym || node->left.sym->delimiterUse != QuotedOperatorName;
            mText += GenerateSymbolName(node, nullptr, suppressQuotes, true);
        }
        RestoreSpacing(s1);
        AppendDirectionMark();
        mText += QLatin1Char('=');
        RecGenInfix(node->right.node, depth + 1, unused);
        break;
    case Parentheses:
        RestoreSpacing(s0);
        mText += QLatin1Char('(');
        RecGenInfix(node->left.node, depth + 1, unused);
        RestoreSpacing(s1);
        mText += QLatin1Char(')');
        break;
    case ExpressionText:
    {
        RestoreSpacing(s0);
        const QString text = QString::fromUtf8(node->left.text);
        mText += mUseMarkup ? Escaped(text) : text;
        break;
    }
    case ModelRange:
        RestoreSpacing(s0);
        mText += QLatin1Char('{');
        RecGenInfix(node->left.node, depth + 1, unused);
        RestoreSpacing(s1);
        mText += QLatin1Char(';');
        if (node->right.node)
            RecGenInfix(node->right.node, depth + 1, unused);
        else
            mText += QChar(kRealNumbers);
        RestoreSpacing(s2);
        mText += QLatin1Char('}');
        break;
    case RangeBounds:
        RecGenInfix(node->left.node, depth + 1, unused);
        mText += QStringLiteral(" .. ");
        RecGenInfix(node->right.node, depth + 1, unused);
        break;
    case IfThen:
        RestoreSpacing(s0);
        mText += QStringLiteral("if ");
        RecGenInfix(node->left.node, depth + 1, unused);
        RestoreSpacing(s1);
        mText += QStringLiteral("then ");
        RecGenInfixStatements(node->right.node, depth, unused, true, s2);
        break;
    case IfThenElse:
        RestoreSpacing(s0);
        mText += QStringLiteral("if ");
        RecGenInfix(node->left.node, depth + 1, unused);
        mText += QLatin1Char(' ');
        RecGenInfix(node->right.node, depth + 1, unused);
        break;
    case ThenElse:
        RestoreSpacing(s0);
        mText += QStringLiteral("then ");
        RecGenInfixStatements(node->left.node, depth, unused, true, s1);
        mText += QLatin1Char(' ');
        RestoreSpacing(s2);
        mText += QStringLiteral("else ");
        RecGenInfixStatements(node->right.node, depth, unused, true, node->spacing[3]);
        break;
    default:
        break;
    }
    if (red && !call)
        mText += kSpanEnd;
}

QString ZCalcStringGenerator::LatestRunText()
{
    ZCalcManager* manager = ZCalcManager::Instance();
    return manager ? manager->GetResourceString(LatestRunString) : QString();
}

QString ZCalcStringGenerator::GenerateSymbolName(const symbol* sym) const
{
    if (!sym)
        return QString();
    if (mUseSourceIDs && sym->repositoryFlag)
        return QLatin1Char('[') + QChar(kIdentifierMark) + sym->dataSourceID.ToString() +
               QChar(kIdentifierMark) + QLatin1Char(']');
    return QString::fromUtf8(sym->name);
}

QString ZCalcStringGenerator::WrapPlainName(const QString& name, const symbol* sym, bool red,
                                            bool assignmentTarget) const
{
    if (!mUseMarkup || !IsBracketed(name))
        return name;
    QString text = QLatin1Char('[') + (red ? kRedSpan : kBlackSpan) + name.mid(1, name.size() - 2);
    if (!red && !assignmentTarget && sym && IsMultiValueData(sym->type))
        text += QStringLiteral(", ") + LatestRunText();
    return text + kSpanEnd + QLatin1Char(']');
}

QString ZCalcStringGenerator::GenerateSymbolName(ASTNode* node, ASTNode* qualifier, bool suppressQuotes,
                                                 bool assignmentTarget)
{
    const symbol* sym = node ? node->left.sym : nullptr;
    if (!sym)
    {
        const char* typed = node && node->type == Reference ? node->right.text : nullptr;
        return WrapPlainName(typed ? QString::fromUtf8(typed) : QString(), nullptr, true, assignmentTarget);
    }
    if (qualifier)
    {
        QString unit;
        QString run;
        const bool hasUnit = OwnsValidUnitName(sym, qualifier, unit) && !unit.isEmpty();
        bool hasRun = OwnsValidRunName(sym, qualifier, run);
        if (!hasRun && !assignmentTarget && (mUseMarkup || mShowLatestRunName) && IsMultiValueData(sym->type))
        {
            run = LatestRunText();
            hasRun = true;
        }
        if (!hasRun && (!hasUnit || mOmitLoneUnits))
            return WrapPlainName(GenerateSymbolName(sym), sym, false, assignmentTarget);
        const QString name = QString::fromUtf8(sym->name);
        if (!IsBracketed(name))
            return name;
        QString text = QStringHelper::BuildMeasurementUnitName(name.mid(1, name.size() - 2),
                                                               hasUnit ? unit : QString(), false, false);
        if (hasRun)
            text += QStringLiteral(", ") + run;
        QString result = QStringLiteral("[");
        if (mUseMarkup)
            result += kBlackSpan + text + kSpanEnd;
        else
            result += text;
        if (mUseDirectionMarks)
            result += mRightToLeft ? QStringHelper::mRightToLeftMarker : QStringHelper::mLeftToRightMarker;
        return result + QLatin1Char(']');
    }
    if (sym->delimiterUse != NoDelimiter && !suppressQuotes)
    {
        const QString name = GenerateSymbolName(sym);
        if (!mUseDirectionMarks)
            return QLatin1Char('"') + name + QLatin1Char('"');
        const QChar mark =
            mRightToLeft ? QStringHelper::mRightToLeftMarker : QStringHelper::mLeftToRightMarker;
        return mark + QLatin1Char('"') + name + mark + QLatin1Char('"');
    }
    return WrapPlainName(GenerateSymbolName(sym), sym, false, assignmentTarget);
}

bool ZCalcStringGenerator::OwnsValidUnitName(const symbol* sym, const ASTNode* qualifier, QString& unit)
{
    if (!sym || !qualifier || qualifier->left.u32 == kNoUnit)
        return false;
    const auto type = ZData::UnitType::Enum(qualifier->left.i32);
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataSource* source = repository ? repository->GetDataSource(sym->dataSourceID) : nullptr;
    if (!source)
    {
        ZHWResourceInfo* catalogue = ZHWResourceInfo::Instance();
        unit = catalogue ? catalogue->GetLocalizedUnitName(type) : QString();
        return true;
    }
    QList<ZData::UnitInfo> units;
    source->GetListOfValidUnits(units);
    for (const ZData::UnitInfo& info : qAsConst(units))
    {
        if (info.unitType == type)
        {
            unit = info.unitName;
            return true;
        }
    }
    return false;
}

bool ZCalcStringGenerator::OwnsValidRunName(const symbol* sym, const ASTNode* qualifier, QString& run)
{
    const ASTNode* group = qualifier ? qualifier->right.node : nullptr;
    if (!sym || !group || group->type != DataSetGroup)
        return false;
    ZData::IRepository* repository = ZData::Repository();
    ZData::IDataMeasurement* measurement =
        repository ? repository->GetDataMeasurement(sym->dataSourceID) : nullptr;
    ZData::IDataInfo* set =
        measurement ? measurement->GetDataInfo(ZData::DataParameter::DataGroup::Enum(group->left.u32),
                                               group->right.u32)
                    : nullptr;
    if (!set)
        return false;
    run = set->GetName();
    return true;
}
