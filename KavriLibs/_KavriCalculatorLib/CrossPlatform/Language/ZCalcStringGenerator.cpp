/*
 * Writes an expression tree back as text, either plain or as markup with colour spans.
 * GenerateInfixString lets an InfixWriter walk the tree; the base layout calls the writer's
 * overrides piece by piece, and these append names, numbers, operators and blanks to one shared
 * text. Names draw on mRepository for units and runs, and on mTexts for function names and
 * resource strings. Neither is a constructor argument, so both have to be in place before
 * generation; without them, built-in function names and the unit names of the hardware catalogue
 * are used.
 */
#include "ZCalcStringGenerator.h"
#include "ASTNode.h"
#include "FunctionTokens.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IRepository.h"
#include "QStringHelper.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcTransformedCall.h"
#include "ZHWResourceInfo.h"
#include "ZLocaleSettings.h"
#include "ZUnitInfo.h"
#include "symbol.h"
#include "_NoUnit.h"
#include <cstdio>

using namespace ZCalcParserLib;

namespace
{
const QString kBlackSpan = QStringLiteral("<span style=\"color:#000000;\">");
const QString kRedSpan = QStringLiteral("<span style=\"color:#ff0000;\">");
const QString kSpanEnd = QStringLiteral("</span>");
const QString kMarkupBlank = QStringLiteral("&nbsp;");
constexpr char16_t kInfinity = 0x221E;
constexpr char16_t kDegree = 0x00B0;
constexpr char16_t kIdentifierMark = 0x001A;

bool IsBracketed(const QString& name)
{
    return name.size() >= 2 && name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'));
}

QString Escaped(QString text)
{
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}
} // namespace

// Under the decimal comma arguments are separated by ";", because "," belongs to the numbers and
// the scanner drops a comma outside a number in that setting. "max(1,5;2)" therefore reads back
// with two arguments. The tree is only pointed to, so it must still exist when the text is
// generated.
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

// Takes a leading minus and the digits 0 to 9; other characters are left out and clear allDigits.
// "-12" gives a superscript minus and two digits with the flag true, "1.5" gives two digits with
// it false. Null or empty text gives an empty result with the flag still true.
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

// The text as typed: blanks and direction marks restored, operands in parentheses where precedence needs
// them, in markup a node in error red.
class ZCalcStringGenerator::InfixWriter : public Writer
{
public:
    using Writer::Writer;

private:
    Style BeginStyle(const ASTNode* node) override
    {
        Style style;
        style.open = mGenerator.mUseMarkup && node->state == EvaluationError;
        if (style.open)
            Append(kRedSpan);
        return style;
    }

    void EndStyle(Style& style) override
    {
        if (style.open)
            Append(kSpanEnd);
        style.open = false;
    }

    // A transformed call stays red over its arguments.
    void EndCallStyle(const ASTNode* call, Style& style) override
    {
        // For other calls the red ends before the arguments. EndStyle clears open, so calling it
        // again later for the same style does not write a second span end.
        if (call->type != TransformedCall)
            EndStyle(style);
    }

    void Spacing(int count) override { mGenerator.RestoreSpacing(count); }
    void Mark() override { mGenerator.AppendRightToLeftMark(); }
    void DirectionMark() override { mGenerator.AppendDirectionMark(); }
    void Number(const ASTNode* literal) override { mGenerator.AppendNumStr(literal); }

    void ReferenceName(ASTNode* reference, const Style&) override
    {
        // Without a symbol the right field holds the typed name, which GenerateSymbolName reads as
        // text, so it must not be passed on as a qualifier node.
        Append(mGenerator.GenerateSymbolName(reference, reference->left.sym ? reference->right.node : nullptr,
                                             false, false));
    }

    void Name(const QString& name) override { Append(name); }

    void Parameter(const symbol* parameter) override
    {
        if (parameter && parameter->name)
            Append(QString::fromUtf8(parameter->name));
    }

    // Quotes are kept only for a target whose delimiterUse is QuotedOperatorName. The last
    // argument marks the name as a target, which keeps the latest run text out of it.
    void AssignmentTarget(ASTNode* assignment) override
    {
        if (mGenerator.mOmitAssignmentTarget)
            return;
        Spacing(assignment->spacing[0]);
        DirectionMark();
        const symbol* target = assignment->left.sym;
        const bool suppressQuotes = !target || target->delimiterUse != QuotedOperatorName;
        Append(mGenerator.GenerateSymbolName(assignment, nullptr, suppressQuotes, true));
    }

    void ArgumentSeparator(bool flagged) override
    {
        const bool red = mGenerator.mUseMarkup && flagged;
        if (red)
            Append(kRedSpan);
        Mark();
        Put(Separator);
        if (red)
            Append(kSpanEnd);
    }

    void UnparsedText(const ASTNode* text) override
    {
        const QString typed = QString::fromUtf8(text->left.text);
        Append(mGenerator.mUseMarkup ? Escaped(typed) : typed);
    }

    void OpenOperation(ASTNode* operation) override
    {
        switch (operation->type)
        {
        case AbsoluteValue:
            // The language has no bars, so the text that must read back is the call of abs.
            Append(mGenerator.FunctionName(FuncAbs));
            Mark();
            Put(OpenParenthesis);
            break;
        case UnaryPlus:
        case Negate:
            Spacing(operation->spacing[0]);
            Append(mGenerator.GetOpStr(operation->type));
            break;
        default:
            break;
        }
    }

    void Operator(ASTNode* operation) override
    {
        const int typed = operation->spacing[0];
        if (operation->type == SuperscriptPower)
            return;
        if (operation->type != ImpliedMultiply)
        {
            Spacing(typed);
            Mark();
            Append(mGenerator.GetOpStr(operation->type));
            return;
        }
        if (!ImplicitMultiplicationRequiresSpace(operation))
        {
            Spacing(typed);
            return;
        }
        Mark();
        // The blanks typed between two factors are recorded before the right factor; one more here would
        // grow the text on every parse and write.
        if (typed == 0 && LeadingSpacing(operation->right.node, operation->type) == 0)
            Append(QStringLiteral(" "));
        else
            Spacing(typed);
    }

    void CloseOperation(ASTNode* operation) override
    {
        if (operation->type != AbsoluteValue)
            return;
        Mark();
        Put(CloseParenthesis);
    }

    // A looser operand of a binary operation, such as a sum under a product, needs parentheses, or
    // the text would read back as a different tree. Under a sign the operand must also satisfy
    // SplitBySign. Other parents get none from here; abs writes its own pair in OpenOperation and
    // CloseOperation.
    bool Encloses(const ASTNode* parent, const ASTNode* operand) const override
    {
        const bool looser = GetNodePrecedence(operand->type) < GetNodePrecedence(parent->type);
        if (IsBinaryOperation(parent->type))
            return looser;
        return (parent->type == UnaryPlus || parent->type == Negate) && SplitBySign(operand) && looser;
    }

    // The exponent of a superscript power is written in superscript digits.
    void Operand(ASTNode* parent, ASTNode* operand) override
    {
        if (operand && parent->type == SuperscriptPower && operand == parent->right.node)
        {
            Spacing(operand->spacing[0]);
            Append(ToSuperscript(operand));
            return;
        }
        ZCalcTextLayout::Operand(parent, operand);
    }
};

// The writer and the append methods share mText, so it is cleared before each run and copied to
// the caller at the end. A null root gives an empty text. In markup one span surrounds the whole,
// and the red spans of single nodes nest inside a black one.
int ZCalcStringGenerator::GenerateInfixString(QString& text)
{
    if (!mRoot)
    {
        text.clear();
        return 0;
    }
    mText.clear();
    InfixWriter writer(*this);
    if (!mUseMarkup)
    {
        writer.Write(mRoot);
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
        writer.Write(mRoot);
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

// Markup collapses a run of ordinary blanks into one, so each blank is written as a non-breaking
// one there.
void ZCalcStringGenerator::RestoreSpacing(int count)
{
    for (int i = 0; i < count; ++i)
        mText += mUseMarkup ? kMarkupBlank : QStringLiteral(" ");
}

// Typed text wins, so "1.50" comes back unchanged. Without it the value is rounded to four
// significant digits: 3.14159 becomes 3.142 and 123456 becomes 1.235e+05. For an infinity, 255 in
// left.u8 means minus, 1 means plus, and other values give no sign.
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
    std::snprintf(buffer, sizeof buffer, "%.4g", double(node->left.number));
    mText += QString::fromLatin1(buffer);
    if (node->type == DegreesLiteral)
        mText += QChar(kDegree);
}

// In markup the less and greater signs become entities, or they could be read as part of a tag.
// Types that have no case here and are no binary operation give an empty string.
QString ZCalcStringGenerator::GetOpStr(NodeType type) const
{
    switch (type)
    {
    case ImpliedMultiply:
        return QStringLiteral(" ");
    case AbsoluteValue:
        return QStringLiteral("|");
    case UnaryPlus:
        return QStringLiteral("+");
    case Negate:
        return QStringLiteral("-");
    case Greater:
        return mUseMarkup ? QStringLiteral("&gt;") : FunctionName(FuncGreater);
    case Less:
        return mUseMarkup ? QStringLiteral("&lt;") : FunctionName(FuncLess);
    case ArgumentList:
        return QString(QLatin1Char(mArgSeparator));
    default:
        return IsBinaryOperation(type) ? FunctionName(OperatorFunction(type)) : QString();
    }
}

// Decides whether two factors may touch. "2x" needs no blank because the scanner ends the number
// before the x, but "a b" and "2 3" would merge into one name or one number. A number before an
// operation that begins with a reference is treated like "2x".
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

// Counts the blanks the operand will write first, by following the left operands of binary
// operations down. A looser operand is put in parentheses, so its own blanks come after the
// parenthesis and the answer is 0. An absolute value gives 0 because it begins with its function
// name.
int ZCalcStringGenerator::LeadingSpacing(const ASTNode* operand, NodeType parent)
{
    if (!operand || GetNodePrecedence(operand->type) < GetNodePrecedence(parent))
        return 0;
    if (IsBinaryOperation(operand->type))
        return LeadingSpacing(operand->left.node, operand->type);
    switch (operand->type)
    {
    case AbsoluteValue:
    case UserFunctionDeclaration:
    case RangeBounds:
    case ArgumentList:
        return 0;
    default:
        return operand->spacing[0];
    }
}

// Names come from mTexts if it is set, otherwise from the built-in table, where the bound check
// turns an index past the end into an empty name.
QString ZCalcStringGenerator::FunctionName(FuncType type) const
{
    if (mTexts)
        return mTexts->GetFunctionNameOfType(type);
    const int row = ZCalcFunctionInfo::GetFunctionIndex(type);
    return row < int(FunctionTokenCount) ? QString::fromUtf8(FunctionTokens[row].name) : QString();
}

QString ZCalcStringGenerator::ResourceString(CalcStringResourceID id) const
{
    return mTexts ? mTexts->GetResourceString(id) : QString();
}

QString ZCalcStringGenerator::LatestRunText() const
{
    return ResourceString(LatestRunString);
}

QString ZCalcStringGenerator::GenerateSymbolName(const symbol* sym) const
{
    if (!sym)
        return QString();
    if (mUseSourceIDs && sym->repositoryFlag)
        return QLatin1Char('[') + QChar(kIdentifierMark) + sym->GetDataSourceID().ToString() +
               QChar(kIdentifierMark) + QLatin1Char(']');
    return QString::fromUtf8(sym->name);
}

// Puts the colour span inside the brackets. In markup a multi-value "[Speed]" keeps its brackets
// around a black "Speed", a comma and the latest run text. Plain text and names without brackets
// come back unchanged, even when red is asked for.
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

// Takes the cases in order: an unresolved name is written as typed, a qualified one gets its unit
// and run, a delimited one its quotes, and the rest go to WrapPlainName. The qualifier branch
// returns on each path, so a qualified name never gets quotes.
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
        // A multi-value quantity without a named run stands for the latest one, and the text says
        // so in markup or when mShowLatestRunName is set.
        if (!hasRun && !assignmentTarget && (mUseMarkup || mShowLatestRunName) && IsMultiValueData(sym->type))
        {
            run = LatestRunText();
            hasRun = true;
        }
        // With no run, and a unit that is missing or must not stand alone, only the plain name is
        // left.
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

// With a data source, the unit counts only if the source lists it, and the name comes from that
// list. Without one, the catalogue's name is taken unchecked and may be empty although the result
// is true, which is why the caller also tests for an empty name.
bool ZCalcStringGenerator::OwnsValidUnitName(const symbol* sym, const ASTNode* qualifier, QString& unit) const
{
    if (!sym || !qualifier || qualifier->left.u32 == kNoUnit)
        return false;
    const auto type = ZData::UnitType::Enum(qualifier->left.i32);
    ZData::IDataSource* source = mRepository ? mRepository->GetDataSource(sym->GetDataSourceID()) : nullptr;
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

// The run sits in the qualifier's right node, which must be a DataSetGroup holding the group and
// the number that selects a set in it. If the measurement or the set can't be found, run stays as
// it was and the caller may fall back to the latest run text.
bool ZCalcStringGenerator::OwnsValidRunName(const symbol* sym, const ASTNode* qualifier, QString& run) const
{
    const ASTNode* group = qualifier ? qualifier->right.node : nullptr;
    if (!sym || !group || group->type != DataSetGroup)
        return false;
    ZData::IDataMeasurement* measurement =
        mRepository ? mRepository->GetDataMeasurement(sym->GetDataSourceID()) : nullptr;
    ZData::IDataInfo* set =
        measurement ? measurement->GetDataInfo(ZData::DataParameter::DataGroup::Enum(group->left.u32),
                                               group->right.u32)
                    : nullptr;
    if (!set)
        return false;
    run = set->GetName();
    return true;
}
