/*
 * Writes expression trees to XML and rebuilds them, and tracks which expressions still wait for
 * symbols while a document is opened. RecSaveAST turns each node into a nested element; RecLoadAST
 * reverses that by node type, finding symbols by name or source ID through the parser and storing
 * plain text where a reference finds none. The decimal-mark state and the rules version are
 * members that loading reads, so both must be set before OpenAbstractSyntaxTree runs. The second
 * half is a waiting list: AddPendingExpression stores the symbols an expression needs,
 * NotifyOnSymbolsDefined strikes them off, and PopReadyExpressionIndex hands out the expressions
 * left with none. Validity results and unrecognized characters are cached per expression pointer
 * until ClearExpressionResources.
 */
#include "ZCalcSaveOpenHelper.h"
#include "ASTNode.h"
#include "DomUtils.h"
#include "ExperimentUID.h"
#include "IDataParameterControl.h"
#include "QStringHelper.h"
#include "ZCalcContainerManager.h"
#include "ZCalcDataSourceManager.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcNodeVisitor.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcTransformHelper.h"
#include "ZDataIdentifiers.h"
#include "ZHWResourceInfo.h"
#include "symbol.h"
#include "_CalcDocumentNames.h"
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QVariant>
#include <QtDebug>
#include <cmath>
#include <limits>

using namespace ZCalcParserLib;

namespace
{
// The element and attribute names are the stored format, shared by saving and loading: changing
// one of these texts makes the values already written under the old one unreadable.
const QString kNode = QStringLiteral("ASTNode");
const QString kType = QStringLiteral("Type");
const QString kArgSep = QStringLiteral("ArgSep");
const QString kSpacing = QStringLiteral("WSCount");
const QString kValue = QStringLiteral("Value");
const QString kString = QStringLiteral("String");
const QString kName = QStringLiteral("Name");
const QString kBaseUnit = QStringLiteral("BaseUnit");
// Read on a UnitQualifier that has no DataSetGroup child; saving writes the group as a child
// element instead.
const QString kDataSetID = QStringLiteral("DataSetID");
const QString kLanguage = QStringLiteral("SymLangID");
const QString kFuncType = QStringLiteral("FuncType");
const QString kErrorColumn = QStringLiteral("ErrCol");
const QString kErrorLength = QStringLiteral("ErrLen");
const QString kDataGroup = QStringLiteral("DataGroup");
const QString kDataGroupNumber = QStringLiteral("DataGroupNumber");
// The group number assumed when the attribute is absent, both when a DataSetGroup node is loaded
// and when the text of an unknown name is built.
constexpr unsigned int kNoGroupNumber = 4095;

QDomElement FirstChildNode(const QDomElement& element)
{
    return element.firstChildElement(kNode);
}

// Null when there are fewer than two child nodes, so a missing right operand is never filled with
// the left one.
QDomElement SecondChildNode(const QDomElement& element)
{
    const QDomElement first = FirstChildNode(element);
    return first.isNull() ? first : first.nextSiblingElement(kNode);
}

// Used where a node's left slot holds a symbol or a number rather than a subtree: its one child
// element is then the right operand.
QDomElement LastChildNode(const QDomElement& element)
{
    return element.lastChildElement(kNode);
}

// The copy comes from new[] and belongs to the node that takes it, so it must be released with
// delete[]. A null QString gives an empty string, not a null pointer.
char* CopyUtf8(const QString& text)
{
    return qstrdup(text.toUtf8().constData());
}

// These types keep a real spacing count in spacing[3]. Elsewhere that byte has another use, such
// as the separator of an ArgumentList or the error length of an ExpressionText, which are written
// under attributes of their own.
bool HasFourSpacingCounts(NodeType type)
{
    return type == UserFunctionDeclaration || type == IfThenElse;
}

// A qualifier's slot holds only its own kind of node; anything else read there is dropped.
ASTNode* OfType(ASTNode* node, NodeType type)
{
    // The whole subtree is freed, as the caller is about to overwrite its only pointer to it.
    if (node && node->type != type)
    {
        ZCalcNodeHelper::RecFreeCalcNode(node);
        return nullptr;
    }
    return node;
}

// The value stored under the key, when there is one.
template <class Map, class Value> bool Retrieve(const Map& map, typename Map::key_type key, Value& value)
{
    // On a miss the caller's value is left untouched, so it may hold a default beforehand.
    const auto it = map.constFind(key);
    if (it == map.constEnd())
        return false;
    value = it.value();
    return true;
}
} // namespace

ZCalcSaveOpenHelper::ZCalcSaveOpenHelper(ZCalcParser* parser, ScopeType scope, double rulesVersion)
    : mParser(parser), mScope(scope), mRulesVersion(rulesVersion)
{
    // Names of constants are collected so that LoadAttributeSymbol does not report their null
    // source ID. A helper for the constant scope itself, or one without a parser, collects none.
    ZCalcScopeContainer* constants =
        parser && scope != ConstantScope ? parser->GetCalculationContainer(ConstantScope) : nullptr;
    if (constants)
        constants->EnumerateSymbols(mNamesWithoutDataSourceID);
}

ZCalcSaveOpenHelper::~ZCalcSaveOpenHelper()
{
    ClearExpressionResources();
}

void ZCalcSaveOpenHelper::SaveAbstractSyntaxTree(QDomElement& parent, ASTNode* root)
{
    RecSaveAST(parent, root);
}

// Depth-first: attributes first, then the children inside the new element, then the element is
// attached to its parent. A null node writes nothing, so an empty operand leaves no placeholder,
// and the loader must tell left from right by position alone.
void ZCalcSaveOpenHelper::RecSaveAST(QDomElement& parent, const ASTNode* node)
{
    if (!node)
        return;
    QDomElement element = parent.ownerDocument().createElement(kNode);
    DomUtils::SetAttribute(element, kType, int(node->type));
    // The separator is stored as a character, for example ArgSep="," for the byte 44; a zero byte
    // writes no attribute, and the loader then leaves spacing[3] as the new node has it.
    if (node->type == ArgumentList && node->spacing[3] != 0)
        DomUtils::SetAttribute(element, kArgSep, QString(QChar(node->spacing[3])));
    QStringList counts;
    const int countNumber = HasFourSpacingCounts(node->type) ? 4 : 3;
    for (int i = 0; i < countNumber; ++i)
        counts.append(QString::number(node->spacing[i]));
    DomUtils::SetAttribute(element, kSpacing, counts.join(QLatin1Char(',')));

    switch (node->type)
    {
    case NumberLiteral:
    case DegreesLiteral:
        // The value and the text as typed are stored side by side: calculation after loading uses
        // the value, while the text keeps the notation and may have its decimal mark converted.
        DomUtils::SetAttribute(element, kValue, node->left.number);
        DomUtils::SetAttribute(element, kString,
                               node->right.text ? QString::fromUtf8(node->right.text) : QString());
        break;
    case Reference:
        if (const symbol* sym = node->left.sym)
        {
            DomUtils::SetAttribute(element, kName, QString::fromUtf8(sym->name));
            DomUtils::SetAttribute(element, kSourceID, sym->GetDataSourceID().ToString());
        }
        else if (node->right.text)
        {
            // A reference without a symbol keeps its display text as the name and gets no source
            // ID.
            DomUtils::SetAttribute(element, kName, QString::fromUtf8(node->right.text));
        }
        break;
    case UnitQualifier:
        DomUtils::SetAttribute(element, kBaseUnit, node->left.u32);
        break;
    case FunctionCall:
        if (const symbol* sym = node->left.sym)
        {
            // The function type is stored beside the name so that PreferredFunctionSymbol can
            // still find the function when the name alone does not lead to it.
            DomUtils::SetAttribute(element, kLanguage, QString::number(sym->languageID, 16));
            DomUtils::SetAttribute(element, kFuncType, int(sym->functionType));
            DomUtils::SetAttribute(element, kName, QString::fromUtf8(sym->name));
        }
        break;
    case UserFunctionCall:
    case UserFunctionDeclaration:
        if (const symbol* sym = node->left.sym)
            DomUtils::SetAttribute(element, kName, QString::fromUtf8(sym->name));
        break;
    case TransformedCall:
        // The transform object itself is not stored, just what identifies its function; loading
        // makes a plain FunctionCall of it.
        if (const ZCalcTransformedCall* transform = node->left.transform)
        {
            DomUtils::SetAttribute(element, kFuncType, int(transform->GetFunctionType()));
            DomUtils::SetAttribute(element, kName, transform->GetFunctionName());
            DomUtils::SetAttribute(element, kLanguage, QString::number(transform->GetFunctionLanguageID()));
        }
        break;
    case ExpressionText:
        DomUtils::SetAttribute(element, kString,
                               node->left.text ? QString::fromUtf8(node->left.text) : QString());
        DomUtils::SetAttribute(element, kErrorColumn, node->right.i32);
        // For this type spacing[3] is the length of the marked error, not a spacing count, and it
        // goes with the column held in the right slot.
        DomUtils::SetAttribute(element, kErrorLength, node->spacing[3]);
        break;
    case Assignment:
    case BadAssignment:
        if (const symbol* sym = node->left.sym)
        {
            DomUtils::SetAttribute(element, kName, QString::fromUtf8(sym->name));
            DomUtils::SetAttribute(element, kSourceID, sym->GetDataSourceID().ToString());
        }
        break;
    case InfinityLiteral:
        // The byte is read as signed so that a negative sign survives: 255 is written as -1, and
        // loading turns -1 back into 255.
        DomUtils::SetAttribute(element, kValue, int(int8_t(node->left.u8)));
        DomUtils::SetAttribute(element, kString,
                               node->right.text ? QString::fromUtf8(node->right.text) : QString());
        break;
    case DataSetGroup:
        DomUtils::SetAttribute(element, kDataGroup, node->left.u32);
        DomUtils::SetAttribute(element, kDataGroupNumber, node->right.u32);
        break;
    default:
        break;
    }
    // The loader takes the first child element as the left operand and the second as the right, so
    // the children have to be written in that order.
    ZCalcNodeVisitor::ForEachChild(node,
                                   [this, &element](const ASTNode* child) { RecSaveAST(element, child); });
    parent.appendChild(element);
}

// On return *root is a new tree that the caller owns, or null when the element holds no node, the
// first node is unreadable or the tree is too deep. A tree that *root pointed to before is
// overwritten, not freed.
void ZCalcSaveOpenHelper::OpenAbstractSyntaxTree(QDomElement& expression, ASTNode** root)
{
    if (!root)
        return;
    *root = nullptr;
    const QDomElement first = FirstChildNode(expression);
    if (first.isNull())
        return;
    // The flag is a member shared by the whole recursion, so one left over from an earlier load
    // would make every node of this one come back null.
    mDepthExceeded = false;
    ASTNode* tree = RecLoadAST(first, 1);
    if (mDepthExceeded)
    {
        // A cut-off tree would read as another expression: the whole tree is refused.
        qDebug().noquote() << QStringLiteral(
                                  "OpenAbstractSyntaxTree: a tree deeper than %1 levels is not read")
                                  .arg(MaxTreeDepth);
        ZCalcNodeHelper::RecFreeCalcNode(tree);
        tree = nullptr;
    }
    *root = tree;
}

// Builds one node and, through the child lambda, its operands. Null means an absent element, a
// type number out of range or the depth limit; a parent sees all three as a missing operand. The
// root has depth 1, so a tree of exactly MaxTreeDepth levels is still read.
ASTNode* ZCalcSaveOpenHelper::RecLoadAST(const QDomElement& element, int depth)
{
    // Once the limit was hit anywhere, the remaining siblings are skipped too, because the caller
    // discards the tree anyway.
    if (element.isNull() || mDepthExceeded)
        return nullptr;
    if (depth > MaxTreeDepth)
    {
        mDepthExceeded = true;
        return nullptr;
    }
    const int typeNumber = element.hasAttribute(kType) ? element.attribute(kType).toInt() : -1;
    // The number comes from the document and is about to be cast to the enum, so anything outside
    // the known range is turned away before a node is made.
    if (typeNumber < NumberLiteral || typeNumber > EmptyParameter)
        return nullptr;
    auto type = NodeType(typeNumber);
    ASTNode* node = ZCalcNodeHelper::NewCalcNode(type, nullptr);

    if (element.hasAttribute(kSpacing))
    {
        const QStringList parts = element.attribute(kSpacing).split(QLatin1Char(','));
        // Three counts leave spacing[3] alone for the attribute that owns it. Each count is cut to
        // a byte, so 300 becomes 44, and a part that is not a number becomes 0.
        if (parts.size() >= 1 && parts.size() <= 4)
            for (int i = 0; i < parts.size(); ++i)
                node->SetSpacing(i, uint8_t(parts.at(i).toUShort() & 0xFFu));
    }

    const auto child = [this, depth](const QDomElement& e) { return RecLoadAST(e, depth + 1); };
    bool unresolved = false;
    switch (type)
    {
    case NumberLiteral:
    case DegreesLiteral:
    {
        bool ok = false;
        const double value = element.attribute(kValue, QStringLiteral("0.0")).toDouble(&ok);
        // A value that cannot be read counts as 0, and the literal is kept.
        node->SetLeft(ASTNodeLink::Number(ok ? value : 0.0));
        if (element.hasAttribute(kString))
        {
            node->SetRight(ASTNodeLink::Text(CopyUtf8(element.attribute(kString))));
            // Only the text changes its decimal mark. The number was read from Value and is the
            // same in either notation.
            if (mConversionState != NoConversion)
                ConvertConstant(node->right.text, mConversionState);
        }
        break;
    }
    case Reference:
    {
        symbol* sym = nullptr;
        LoadAttributeSymbol(element, kName, false, true, false, unresolved, sym);
        // The right slot has two meanings: with a symbol it holds the unit qualifier subtree,
        // without one it holds text. The qualifier of an unknown name is therefore not loaded as a
        // node but worked into that text.
        if (sym)
        {
            node->SetLeft(ASTNodeLink::Sym(sym));
            node->SetRight(ASTNodeLink::Node(OfType(child(LastChildNode(element)), UnitQualifier)));
        }
        else
        {
            node->SetRight(ASTNodeLink::Text(ConstructUnknownSymbolString(element)));
        }
        break;
    }
    case UnitQualifier:
        node->SetLeft(ASTNodeLink::U32(element.attribute(kBaseUnit).toUInt()));
        node->SetRight(ASTNodeLink::Node(OfType(child(LastChildNode(element)), DataSetGroup)));
        // A set number given as an attribute is turned into the child form: DataSetID="3" becomes
        // a DataSetGroup node of group Run and number 3. Zero or an absent attribute adds nothing,
        // and a real child takes precedence.
        if (!node->right.node && element.attribute(kDataSetID).toUInt() != 0)
        {
            ASTNode* set = ZCalcNodeHelper::NewCalcNode(DataSetGroup, nullptr);
            set->SetLeft(ASTNodeLink::U32(ZData::DataParameter::DataGroup::Run));
            set->SetRight(ASTNodeLink::U32(element.attribute(kDataSetID).toUInt()));
            node->SetRight(ASTNodeLink::Node(set));
        }
        break;
    case AbsoluteValue:
    case UnaryPlus:
    case Negate:
    case Parentheses:
        node->SetLeft(ASTNodeLink::Node(child(FirstChildNode(element))));
        break;
    case FunctionCall:
    case TransformedCall:
    {
        // The transform is made again when the tree is validated.
        node->Retype(FunctionCall);
        // A missing type becomes -1, which lies below the range PreferredFunctionSymbol accepts,
        // so the symbol found by name is used as it is.
        const auto function = FuncType(element.attribute(kFuncType, QStringLiteral("-1")).toInt());
        symbol* sym = nullptr;
        LoadAttributeSymbol(element, kName, true, false, false, unresolved, sym);
        node->SetLeft(ASTNodeLink::Sym(PreferredFunctionSymbol(function, sym)));
        node->SetRight(ASTNodeLink::Node(child(LastChildNode(element))));
        // This has to follow the line that sets the right slot, since the adjustment looks for the
        // first argument there.
        if (function == FuncSmooth && mRulesVersion == 1.0)
            AdjustSmoothValueForVersion1File(node);
        break;
    }
    case UserFunctionCall:
    {
        symbol* sym = node->left.sym;
        LoadAttributeSymbol(element, kName, true, false, false, unresolved, sym);
        node->BindSymbol(sym);
        node->SetRight(ASTNodeLink::Node(child(LastChildNode(element))));
        break;
    }
    case UserFunctionDeclaration:
        // No typed expression holds a declaration, and freeing one drops its symbol's dependency list: a
        // document's declaration names no symbol of the scope.
        node->SetRight(ASTNodeLink::Node(child(LastChildNode(element))));
        break;
    case ArgumentList:
    {
        if (element.hasAttribute(kArgSep))
        {
            const QString separator = element.attribute(kArgSep);
            const ushort code = separator.isEmpty() ? 0 : separator.at(0).unicode();
            // The separator has to fit one byte. A character above 255, or an empty attribute, is
            // stored as 0, which saving leaves out.
            node->SetSpacing(3, code <= 255 ? uint8_t(code) : 0);
        }
        const QDomElement first = FirstChildNode(element);
        if (!first.isNull())
        {
            // An unreadable second argument counts as a missing one, so that the list writes and reads back
            // the same; without a readable first one nothing is read.
            node->SetLeft(ASTNodeLink::Node(child(first)));
            const QDomElement second = first.nextSiblingElement(kNode);
            node->SetRight(ASTNodeLink::Node(node->left.node && !second.isNull() ? child(second) : nullptr));
            if (node->left.node && !node->right.node)
                node->SetRight(ASTNodeLink::Node(ZCalcNodeHelper::NewCalcNode(EmptyParameter, nullptr)));
        }
        break;
    }
    case Assignment:
    case BadAssignment:
    {
        symbol* sym = node->left.sym;
        // Asks for creation, unlike the other callers: the target of an assignment has to be a
        // symbol of this helper's own scope.
        LoadAttributeSymbol(element, kName, false, true, true, unresolved, sym);
        node->BindSymbol(sym);
        node->SetRight(ASTNodeLink::Node(child(LastChildNode(element))));
        break;
    }
    case ExpressionText:
        if (element.hasAttribute(kString))
            node->SetLeft(ASTNodeLink::Text(CopyUtf8(element.attribute(kString))));
        node->SetRight(ASTNodeLink::I32(element.attribute(kErrorColumn, QStringLiteral("0")).toInt()));
        node->SetSpacing(3, uint8_t(element.attribute(kErrorLength, QStringLiteral("0")).toUInt()));
        break;
    case ModelRange:
        node->SetLeft(ASTNodeLink::Node(child(FirstChildNode(element))));
        // As with other two-operand nodes, a range without a readable start keeps no end, because
        // an end written alone would be read back as the start.
        node->SetRight(ASTNodeLink::Node(node->left.node ? child(SecondChildNode(element)) : nullptr));
        break;
    case InfinityLiteral:
        node->SetLeft(
            ASTNodeLink::U8(uint8_t(int8_t(element.attribute(kValue, QStringLiteral("0")).toInt()))));
        node->SetRight(ASTNodeLink::Text(CopyUtf8(element.attribute(kString))));
        break;
    case DataSetGroup:
        node->SetLeft(ASTNodeLink::U32(element.attribute(kDataGroup, QStringLiteral("0")).toUInt()));
        node->SetRight(
            ASTNodeLink::U32(element.attribute(kDataGroupNumber, QString::number(kNoGroupNumber)).toUInt()));
        break;
    default:
        // Two operands: a missing second element leaves the right operand empty rather than reading the
        // first one twice.
        if (ZCalcNodeVisitor::LeftIsChild(type) && ZCalcNodeVisitor::RightIsChild(type))
        {
            // Without a readable left operand the right one is not read: written alone it would come back
            // as the left.
            node->SetLeft(ASTNodeLink::Node(child(FirstChildNode(element))));
            node->SetRight(ASTNodeLink::Node(node->left.node ? child(SecondChildNode(element)) : nullptr));
        }
        break;
    }
    return node;
}

// Finds the symbol an element names; the flags choose the path. With function set, the parser's
// function lookup alone decides. Otherwise a bracketed name read with an ID is found by that ID,
// while any other name is tried as a measurement first and, if not bracketed, as a symbol visible
// from mScope. Both outputs are reset on entry, so after false sym is null. unresolved is set just
// for a data source that was not found.
bool ZCalcSaveOpenHelper::LoadAttributeSymbol(const QDomElement& element, const QString& attribute,
                                              bool function, bool withID, bool create, bool& unresolved,
                                              symbol*& sym)
{
    unresolved = false;
    sym = nullptr;
    if (!element.hasAttribute(attribute))
        return false;
    const QByteArray name = element.attribute(attribute).toUtf8();
    ExperimentUID id;
    if (withID && element.hasAttribute(kSourceID))
    {
        id = ExperimentUID(element.attribute(kSourceID));
        // A null ID is merely reported and the lookup goes on; for the constants gathered in the
        // constructor it is expected and stays silent.
        if (id.IsNull() && !mNamesWithoutDataSourceID.contains(QString::fromUtf8(name)))
            qDebug().noquote() << QStringLiteral("Attempt to load an expression symbol named ") +
                                      QString::fromUtf8(name) +
                                      QStringLiteral(" fails because it has a NullDataSourceID");
    }
    if (!mParser)
        return false;
    if (function)
    {
        sym = mParser->LookupFunction(name.constData());
        return sym != nullptr;
    }
    ZCalcContainerManager* containers = mParser->GetContainerManager();
    const bool bracketed = name.startsWith('[');
    // The ID decides here, not the name, so a data source is found even if its name differs from
    // the stored one.
    if (withID && bracketed)
    {
        sym = containers ? containers->FindDataSource(id) : nullptr;
        if (!sym)
        {
            unresolved = true;
            qDebug().noquote()
                << QStringLiteral("Unable to find the expression's Data Source dependency symbol named ") +
                       QString::fromUtf8(name);
            return false;
        }
    }
    else
    {
        sym = containers ? containers->FindMeasurement(name.constData()) : nullptr;
        if (!sym && !bracketed)
        {
            sym = mParser->LookupSymbol(name.constData(), mScope, false);
            // The lookup can return a symbol of another scope. Binding an assignment to it would
            // write to that scope's symbol, so a symbol of the same name is added to the own scope
            // and used instead.
            if (sym && create && sym->scope != mScope)
            {
                ZCalcScopeContainer* own = mParser->GetCalculationContainer(mScope);
                sym = own ? own->AddNewSymbol(name.constData()) : nullptr;
            }
        }
    }
    if (sym && withID)
        sym->SetDataSourceID(id);
    return sym != nullptr;
}

// Builds the text shown for a reference whose symbol was not found, putting unit and data set back
// inside the brackets. Without either, the name is returned unchanged. The caller owns the result,
// which is allocated with new[].
char* ZCalcSaveOpenHelper::ConstructUnknownSymbolString(const QDomElement& element) const
{
    if (!element.hasAttribute(kName))
        return qstrdup("Unknown");
    const QString name = element.attribute(kName);
    const QDomElement qualifier = FirstChildNode(element);
    // Without a qualifier this asks a null element for its child, which gives another null
    // element, so the tests below need no special case.
    const QDomElement set = FirstChildNode(qualifier);
    QString unit;
    if (!qualifier.isNull() && !qualifier.attribute(kBaseUnit).isEmpty())
    {
        ZHWResourceInfo* resources = ZHWResourceInfo::Instance();
        if (resources)
            unit = resources->GetLocalizedUnitName(
                ZData::UnitType::Enum(qualifier.attribute(kBaseUnit).toInt()));
    }
    QString run;
    if (!set.isNull())
    {
        const unsigned int group = set.attribute(kDataGroup, QStringLiteral("0")).toUInt();
        const unsigned int number = set.attribute(kDataGroupNumber, QString::number(kNoGroupNumber)).toUInt();
        if (group == ZData::DataParameter::DataGroup::Run)
        {
            ZData::IDataParameterControl* runs = ZData::RunParameterControl();
            QVariant value;
            // A result of 0 is taken as success; otherwise the run stays empty and the numeric
            // form below stands in.
            if (runs && runs->GetRunParameterValue(value, number, ZData::DataParameter::RunName) == 0)
                run = value.toString();
        }
        // Used for groups other than Run and for runs without a name: group 3 and number 7 give
        // "3:7".
        if (run.isEmpty())
            run = QStringLiteral("%1:%2").arg(group).arg(number);
    }
    if (unit.isEmpty() && run.isEmpty())
        return CopyUtf8(name);
    // Strips the outer brackets so that unit and set can be put inside them: "[Temp]" has six
    // characters, mid(1, 4) gives "Temp", and with the set "3:7" and no unit the result is "[Temp,
    // 3:7]". A name shorter than two characters becomes empty.
    QString text = name.size() >= 2 ? name.mid(1, name.size() - 2) : QString();
    if (!unit.isEmpty())
        text = QStringHelper::BuildMeasurementUnitName(text, unit, false, false);
    text.prepend(QLatin1Char('['));
    if (!run.isEmpty())
        text += QStringLiteral(", ") + run;
    text += QLatin1Char(']');
    return CopyUtf8(text);
}

// A stored symbol that is a built-in function wins. If the name led to nothing or to another kind
// of symbol, the function type gives the name to look up instead; when that fails too, the stored
// symbol, possibly null, is returned.
symbol* ZCalcSaveOpenHelper::PreferredFunctionSymbol(FuncType type, symbol* stored) const
{
    if (stored && stored->type == FunctionSymbol)
        return stored;
    if (!mParser || type < FuncAdd || type > FuncDiff)
        return stored;
    ZCalcManager* manager = ZCalcManager::Instance();
    const QString name = manager ? manager->GetCalcFunctionInfo()->GetFunctionNameOfType(type) : QString();
    symbol* named = name.isEmpty() ? nullptr : mParser->LookupFunction(name.toUtf8().constData());
    return named ? named : stored;
}

// Under version 1 rules, raises the first argument of a smooth call to an odd number: 2, 3 and 4
// become 5, other even numbers go up by one (6 to 7, 0 to 1), while 1 and odd numbers from 5 on
// stay. Only a literal directly in the argument list is touched; a negated or computed argument is
// left alone.
void ZCalcSaveOpenHelper::AdjustSmoothValueForVersion1File(ASTNode* call) const
{
    ASTNode* arguments = call ? call->right.node : nullptr;
    ASTNode* first = arguments && arguments->type == ArgumentList ? arguments->left.node : nullptr;
    if (!first || first->type != NumberLiteral)
        return;
    const double value = first->left.number;
    // Fractions and non-finite values are left as they are. The limit keeps both the cast and the
    // later n + 1 inside int: the largest value let through is 2147483646, which becomes
    // 2147483647.
    if (!std::isfinite(value) || std::trunc(value) != value ||
        std::fabs(value) > std::numeric_limits<int>::max() - 1)
        return;
    const int n = int(value);
    int adjusted = n;
    if (n >= 2 && n <= 4)
        adjusted = 5;
    else if (n % 2 == 0)
        adjusted = n + 1;
    if (adjusted == n)
        return;
    first->SetLeft(ASTNodeLink::Number(adjusted));
    // The text is written from the new value: editing one character breaks texts such as "1e1".
    if (first->right.text && *first->right.text)
    {
        // The text was allocated with new[] by qstrdup, hence delete[]; the node then owns the new
        // copy.
        delete[] first->right.text;
        first->SetRight(ASTNodeLink::Text(qstrdup(QByteArray::number(adjusted).constData())));
    }
}

// Must be called before a tree is opened, because number literals are converted while they load. A
// document with decimal commas opened under decimal points gives CommaToPoint, the reverse gives
// PointToComma, and equal settings leave the texts alone.
void ZCalcSaveOpenHelper::SetConversionState(bool documentUsesDecimalComma, bool currentUsesDecimalComma)
{
    if (documentUsesDecimalComma == currentUsesDecimalComma)
        mConversionState = NoConversion;
    else
        mConversionState = currentUsesDecimalComma ? PointToComma : CommaToPoint;
}

// Replaces the first mark in place, so "3.14" becomes "3,14" and the length and buffer stay the
// same. False means nothing was changed: no text, no conversion asked for, or no such mark in it.
bool ZCalcSaveOpenHelper::ConvertConstant(char* text, CalcConversionState state)
{
    if (!text || (state != PointToComma && state != CommaToPoint))
        return false;
    const char from = state == PointToComma ? '.' : ',';
    const char to = state == PointToComma ? ',' : '.';
    char* found = std::strchr(text, from);
    if (!found)
        return false;
    *found = to;
    return true;
}

// Keeps its own copy of the needed symbols, replacing one stored earlier under the same index.
// Symbols already defined should be taken out with RemoveDefinedSymbols first, since an entry is
// only struck when a symbol is announced.
bool ZCalcSaveOpenHelper::AddPendingExpression(int index, const ZCalcSymbolArray& needed)
{
    mPending[index] = std::make_unique<ZCalcSymbolArray>(needed);
    return true;
}

// Strikes the symbol from every waiting expression and moves those with nothing left to the ready
// list. If expression 4 needs A and B and expression 7 needs A, releasing A makes 7 ready while 4
// waits for B.
void ZCalcSaveOpenHelper::ReleaseSymbol(symbol* sym)
{
    for (auto it = mPending.begin(); it != mPending.end();)
    {
        it->second->RemoveSymbol(sym);
        if (it->second->IsEmpty())
        {
            mReady.append(it->first);
            // erase returns the following entry, so the iterator advances in the other branch
            // only; advancing here as well would skip an expression.
            it = mPending.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

// True means that PopReadyExpressionIndex has something to give, possibly from an earlier call. A
// null symbol defines nothing and just asks that question.
bool ZCalcSaveOpenHelper::NotifyOnSymbolsDefined(symbol* sym)
{
    if (!sym)
        return !mReady.isEmpty();
    ZCalcDataSourceManager* sources = mParser ? mParser->GetDataSourceManager() : nullptr;
    if (sources)
        sources->AssociateScopedSymbolWithDataSymbol(sym);
    ReleaseSymbol(sym);
    // An expression may wait for the linked symbol instead of this one, so both are released.
    if (sym->linked)
        ReleaseSymbol(sym->linked);
    // Recorded so that expressions registered later do not wait for a symbol that was already
    // announced.
    mDefinedSymbols.AddSymbol(sym);
    return !mReady.isEmpty();
}

void ZCalcSaveOpenHelper::RemoveDefinedSymbols(ZCalcSymbolArray& needed) const
{
    if (mDefinedSymbols.IsEmpty() || needed.IsEmpty())
        return;
    for (int i = 0; i < mDefinedSymbols.GetSymbolCount(); ++i)
        needed.RemoveSymbol(mDefinedSymbols[i]);
}

// Takes the index made ready last, so 2 then 5 come out as 5 then 2. Each index is handed out once
// per entry, and -1 ends a loop over the list.
int ZCalcSaveOpenHelper::PopReadyExpressionIndex()
{
    return mReady.isEmpty() ? -1 : mReady.takeLast();
}

// The pointer serves as a key and is not followed. A later result for the same expression replaces
// the earlier one, and the entry stays until ClearExpressionResources even if the expression is
// gone.
void ZCalcSaveOpenHelper::CacheExpressionValidity(ZCalcScopedExpression* expression,
                                                  ExpressionValidity validity)
{
    mValidities.insert(expression, validity);
}

bool ZCalcSaveOpenHelper::RetrieveExpressionValidity(ZCalcScopedExpression* expression,
                                                     ExpressionValidity& validity) const
{
    return Retrieve(mValidities, expression, validity);
}

void ZCalcSaveOpenHelper::CacheExpressionUnrecognizedCharacter(ZCalcScopedExpression* expression,
                                                               QChar character)
{
    mUnrecognizedCharacters.insert(expression, character);
}

bool ZCalcSaveOpenHelper::RetrieveExpressionUnrecognizedCharacter(ZCalcScopedExpression* expression,
                                                                  QChar& character) const
{
    return Retrieve(mUnrecognizedCharacters, expression, character);
}

// Drops the waiting list, the ready indexes and the caches, all of which refer to the document
// being opened. Scope, rules version and conversion state are kept.
void ZCalcSaveOpenHelper::ClearExpressionResources()
{
    mPending.clear();
    mReady.clear();
    mDefinedSymbols.ClearSymbols();
    mValidities.clear();
    mUnrecognizedCharacters.clear();
    mNamesWithoutDataSourceID.clear();
}
