/*
 * Lets calculator tests make expression trees by hand, feed them from in-memory columns and
 * compare them as text. TreeBuilder assembles nodes bottom up, with the symbols they refer to kept
 * in its own container. VectorBundle then stands for the data a tree reads, served cell by cell,
 * as copied ranges or, once LendInRuns is called, as lent stored records. Prefix goes the other
 * way and turns a tree into a string that shows its nesting, so a test can check structure without
 * visiting nodes.
 */
#pragma once
#include "ASTNode.h"
#include "FunctionTokens.h"
#include "ZCalcFunctionInfo.h"
#include "ZCalcNodeArray.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcSymbolContainer.h"
#include "ZCalcTransformHelper.h"
#include "ZDataBundlenD.h"
#include "ZDataParameter.h"
#include "ZDataValueRun.h"
#include "ZDataValueRunVisitor.h"
#include "ZExpressionDataDependencyInfo.h"
#include "symbol.h"
#include <QList>
#include <QVector>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace CalcTest
{
// Frees a tree by its root, so a unique_ptr can own it. The nodes are made by ZCalcNodeHelper and
// go back through it rather than through a plain delete.
struct TreeDeleter
{
    void operator()(ASTNode* root) const { ZCalcNodeHelper::DestroyCalcNode(root, true); }
};
using Tree = std::unique_ptr<ASTNode, TreeDeleter>;

// Builds trees the way the parser and the expression objects leave them: literals with their text,
// references to symbols, calls of the built-in functions, and data reads marked with their dependency
// index. Owns the symbols; the caller owns the trees.
class TreeBuilder
{
public:
    // A name used before gives the same symbol with its type and value overwritten, so a second
    // call without a value sets it to 0. Both setters move the tree revision on.
    symbol* Symbol(const char* name, ZCalcParserLib::SymbolType type, double value = 0.0)
    {
        bool created = false;
        symbol* sym = mSymbols.Lookup(name, true, created);
        sym->Retype(type);
        sym->SetValue(value);
        return sym;
    }

    // Seventeen significant digits are enough to give any double back exactly, but the text can be
    // longer than the number typed in the test: 0.1 becomes 0.10000000000000001, which is also
    // what Prefix prints. The text is duplicated because the byte array is gone at the end of the
    // statement.
    ASTNode* Number(double value)
    {
        ASTNode* node = New(ZCalcParserLib::NumberLiteral);
        node->SetLeft(ASTNodeLink::Number(value));
        node->SetRight(ASTNodeLink::Text(qstrdup(QByteArray::number(value, 'g', 17).constData())));
        return node;
    }

    // The number stays in degrees, with no conversion here: 45 is stored as 45 with the text 45°,
    // the sign being appended as its two UTF-8 bytes.
    ASTNode* Degrees(double value)
    {
        ASTNode* node = New(ZCalcParserLib::DegreesLiteral);
        node->SetLeft(ASTNodeLink::Number(value));
        node->SetRight(
            ASTNodeLink::Text(qstrdup((QByteArray::number(value, 'g', 17) + "\xC2\xB0").constData())));
        return node;
    }

    // A qualifier needs a symbol beside it: when the symbol is null, Prefix takes the right link
    // for the typed text of an unresolved reference.
    ASTNode* Ref(symbol* sym, ASTNode* qualifier = nullptr)
    {
        ASTNode* node = New(ZCalcParserLib::Reference);
        node->SetLeft(ASTNodeLink::Sym(sym));
        node->SetRight(ASTNodeLink::Node(qualifier));
        return node;
    }

    // A data-column read: state 3 with its position in the dependency list.
    ASTNode* Column(symbol* sym, uint32_t dependency)
    {
        ASTNode* node = Ref(sym);
        Mark(node, dependency);
        return node;
    }

    // Returns the node it was given, so it can be nested in a larger build. It also serves
    // references that carry a qualifier, which Column does not accept.
    static ASTNode* Mark(ASTNode* node, uint32_t dependency)
    {
        node->BindDataColumn(dependency);
        return node;
    }

    // A unary operation leaves the right operand null.
    ASTNode* Op(ZCalcParserLib::NodeType type, ASTNode* left, ASTNode* right = nullptr)
    {
        ASTNode* node = New(type);
        node->SetLeft(ASTNodeLink::Node(left));
        node->SetRight(ASTNodeLink::Node(right));
        // A parentheses node carries a number instead of a child on its right, which replaces the
        // link set above; pass no right operand with this type.
        if (type == ZCalcParserLib::Parentheses)
            node->SetRight(ASTNodeLink::U32(1));
        return node;
    }

    ASTNode* Assign(symbol* target, ASTNode* value)
    {
        ASTNode* node = New(ZCalcParserLib::Assignment);
        node->SetLeft(ASTNodeLink::Sym(target));
        node->SetRight(ASTNodeLink::Node(value));
        return node;
    }

    // A unit qualifier, with the data-set group of a run when number is not 0.
    static ASTNode* Qualifier(uint32_t unit, uint32_t runNumber = 0)
    {
        ASTNode* node = New(ZCalcParserLib::UnitQualifier);
        node->SetLeft(ASTNodeLink::U32(unit));
        // Run number 0 means no run is named, and the qualifier then holds the unit alone.
        if (runNumber)
        {
            ASTNode* group = New(ZCalcParserLib::DataSetGroup);
            group->SetLeft(ASTNodeLink::U32(ZData::DataParameter::DataGroup::Run));
            group->SetRight(ASTNodeLink::U32(runNumber));
            node->SetRight(ASTNodeLink::Node(group));
        }
        return node;
    }

    // Arguments chain as the parser nests them: a, (b, c).
    ASTNode* Call(ZCalcParserLib::FuncType type, std::initializer_list<ASTNode*> arguments)
    {
        // The number of arguments is not compared with the function table. An empty list leaves
        // the right link null, and Prefix then prints the name alone in brackets.
        ASTNode* node = New(ZCalcParserLib::FunctionCall);
        node->SetLeft(ASTNodeLink::Sym(Function(type)));
        node->SetRight(ASTNodeLink::Node(Chain(arguments.begin(), arguments.end())));
        return node;
    }

    // The call with its transform holder attached, as the expression objects prepare it.
    ASTNode* TransformedCall(ZCalcParserLib::FuncType type, std::initializer_list<ASTNode*> arguments)
    {
        ASTNode* node = Call(type, arguments);
        // The helper works on an array of calls, so the single node is wrapped in one; the node
        // returned is the same one that Call made.
        ZCalcNodeArray calls;
        calls.AddNode(node);
        ZCalcTransformHelper::CreateFunctionTransforms(&calls);
        return node;
    }

    // Name and argument count come from the function table's row for the type, so the type must
    // have a row there. Calls of the same function share one symbol, as the name is the key.
    symbol* Function(ZCalcParserLib::FuncType type)
    {
        const int row = ZCalcFunctionInfo::GetFunctionIndex(type);
        symbol* sym = Symbol(FunctionTokens[row].name, ZCalcParserLib::FunctionSymbol);
        sym->SetFunctionType(type);
        sym->SetArgumentCount(FunctionTokens[row].argumentCount);
        return sym;
    }

    ZCalcSymbolContainer& Symbols() { return mSymbols; }

private:
    static ASTNode* New(ZCalcParserLib::NodeType type) { return ZCalcNodeHelper::NewCalcNode(type, nullptr); }

    // Recursion nests to the right. A single argument stands bare without a list node, so a, b, c
    // need two list nodes: one for a and the rest, one for b and c.
    ASTNode* Chain(const ASTNode* const* first, const ASTNode* const* last)
    {
        if (first == last)
            return nullptr;
        // The cast takes off the const that the parameter types added; the caller passed in
        // pointers to modifiable nodes.
        if (last - first == 1)
            return const_cast<ASTNode*>(*first);
        ASTNode* list = New(ZCalcParserLib::ArgumentList);
        list->SetLeft(ASTNodeLink::Node(const_cast<ASTNode*>(*first)));
        list->SetRight(ASTNodeLink::Node(Chain(first + 1, last)));
        return list;
    }

    // The trees hold plain pointers to these symbols, so a tree must not be used after its builder
    // is gone. Declare the builder before the trees in a test.
    ZCalcSymbolContainer mSymbols;
};

// An n-input bundle over plain vectors: input i is column i, aligned rows are the shortest column.
class VectorBundle : public ZDataBundlenD
{
public:
    explicit VectorBundle(QVector<QVector<ZDataValue>> columns) : ZDataBundlenD(nullptr, nullptr)
    {
        SetColumns(std::move(columns));
    }

    // On an error the value is left as the caller had it.
    ZData::DataError::Enum GetDataFromInput(unsigned int input, unsigned int row,
                                            ZDataValue& value) const override
    {
        if (input >= mInputs.size())
            return ZData::DataError::InputIndexInvalid;
        const Input& column = mInputs[input];
        if (row >= column.size)
            return ZData::DataError::InvalidIndex;
        value = column.values[row];
        return ZData::DataError::NoError;
    }
    using ZDataBundlenD::GetDataFromInput;

    // The rows from index on, as many as the column holds up to count.
    ZData::DataError::Enum GetDataRangeAtIndexFromInput(unsigned int input, unsigned int index,
                                                        unsigned int count,
                                                        QVector<ZDataValue>& values) const override
    {
        // The order of the tests decides the code: a bad input is reported even for a count of 0,
        // and a count of 0 is no error even when index lies past the end. In each of these cases
        // the output is emptied.
        if (input >= mInputs.size() || count == 0 || index >= mInputs[input].size)
        {
            values.clear();
            if (input >= mInputs.size())
                return ZData::DataError::InputIndexInvalid;
            return count == 0 ? ZData::DataError::NoError : ZData::DataError::InvalidIndex;
        }
        const Input& column = mInputs[input];
        // Five rows read from index 3 with a count of 10 give 2. The subtraction cannot wrap, as
        // index was found to be below the size.
        const unsigned int n = qMin(count, column.size - index);
        // Resized only when the length changes: each cell is written once.
        if (values.size() != int(n))
            values.resize(int(n));
        std::copy(column.values + index, column.values + index + n, values.data());
        return ZData::DataError::NoError;
    }
    using ZDataBundlenD::GetDataRangeAtIndexFromInput;

    // Once set, ranges are lent in place as stored records, in runs that end at every multiple of
    // `runRows` rows of the column, as a storage of segments lends them; 0 lends nothing.
    void LendInRuns(unsigned int runRows)
    {
        // The run length must be set first, because SetColumns builds the records by it. Setting
        // the same columns again is what creates the records, or drops them for 0.
        mRunRows = runRows;
        SetColumns(mColumns);
    }

    bool LendDataRangeOfInput(unsigned int input, unsigned int row, unsigned int count,
                              const ZDataValueRunVisitor& visit) const override
    {
        // Lending is all or nothing, whereas the copying read above shortens a range that runs
        // past the end. The row is tested before the subtraction so that it cannot wrap, and row +
        // count is avoided because it could overflow.
        if (mRunRows == 0 || input >= mInputs.size() || count == 0 || row >= mInputs[input].size ||
            count > mInputs[input].size - row)
            return false;
        const std::vector<unsigned char>& records = mRecords[input];
        for (unsigned int offset = 0; offset < count;)
        {
            const unsigned int at = row + offset;
            // With runs of 4, a request for 6 rows from row 3 is visited as 1 row at offset 0, 4
            // rows at offset 1 and 1 row at offset 5. The offsets count from the requested row,
            // not from the start of the column.
            const unsigned int n = std::min(count - offset, mRunRows - at % mRunRows);
            visit(offset,
                  ZDataValueRun::OfStoredRecords(records.data() + std::size_t(at) * ZStoredRecord::Size, n));
            offset += n;
        }
        return true;
    }

    unsigned int GetAlignedDataSize() const override
    {
        // Columns of 5, 3 and 4 rows give 3; a bundle without inputs gives 0.
        unsigned int size = mInputs.empty() ? 0 : mInputs.front().size;
        for (const Input& column : mInputs)
            size = qMin(size, column.size);
        return size;
    }

    void SetColumns(QVector<QVector<ZDataValue>> columns)
    {
        // Stored before the views are made, because mInputs points into these vectors. Any change
        // of columns therefore has to come through here, which rebuilds views and records
        // together.
        mColumns = std::move(columns);
        mInputs.clear();
        mRecords.clear();
        for (const QVector<ZDataValue>& column : qAsConst(mColumns))
        {
            mInputs.push_back({column.constData(), unsigned(column.size())});
            // Stored as the storages keep a cell.
            std::vector<unsigned char> records(mRunRows ? std::size_t(column.size()) * ZStoredRecord::Size
                                                        : 0);
            for (int i = 0; mRunRows && i < column.size(); ++i)
                ZStoredRecord::Write(records.data() + std::size_t(i) * ZStoredRecord::Size,
                                     column[i].GetAttributes(), column[i].GetValue());
            mRecords.push_back(std::move(records));
        }
    }
    void SetColumn(int input, QVector<ZDataValue> column)
    {
        // Edits a copy and hands it to SetColumns, so that pointers and records follow the new
        // column. The input must already exist.
        QVector<QVector<ZDataValue>> columns = mColumns;
        columns[input] = std::move(column);
        SetColumns(std::move(columns));
    }

private:
    // A view of one column's cells; the memory belongs to mColumns.
    struct Input
    {
        const ZDataValue* values;
        unsigned int size;
    };
    QVector<QVector<ZDataValue>> mColumns;
    std::vector<Input> mInputs;
    unsigned int mRunRows = 0;
    // One entry for each input, left empty while nothing is lent. Lent runs point into it, so they
    // end with the next SetColumns.
    std::vector<std::vector<unsigned char>> mRecords;
};

// Dependency i read from bundle input i.
inline QList<ZExpressionDataDependencyInfo> Dependencies(int count)
{
    QList<ZExpressionDataDependencyInfo> list;
    for (int i = 0; i < count; ++i)
        list.append(
            ZExpressionDataDependencyInfo(ExperimentUID(), ZData::UnitType::None, ExperimentUID(), i, 0));
    return list;
}

// A tree in a compact prefix form: literals by their text, references by their symbol's name (or "?" and
// the text when unresolved), operations as "(op left right)" with "&" for juxtaposition, "neg" and "pos"
// for signs, "sup" for a superscript power, "paren" for parentheses, "," for argument lists and "=" for
// assignments.
inline std::string Prefix(const ASTNode* node)
{
    using namespace ZCalcParserLib;
    // A missing operand stays visible: an addition without its right side prints as (+ a none).
    if (!node)
        return "none";
    // Operands are written recursively, each with its own brackets, so 1 + 2 * x prints as (+ 1 (*
    // 2 x)) and precedence can be read off directly.
    const auto two = [](const char* op, const ASTNode* n)
    { return "(" + std::string(op) + " " + Prefix(n->left.node) + " " + Prefix(n->right.node) + ")"; };
    const auto name = [](const symbol* sym) { return std::string(sym && sym->name ? sym->name : "?"); };
    switch (node->type)
    {
    case NumberLiteral:
    case DegreesLiteral:
    case InfinityLiteral:
        // The literal's text is printed rather than its number, so two spellings of one value
        // differ here.
        return node->right.text ? node->right.text : "";
    case Reference:
    {
        if (!node->left.sym)
            return "?" + std::string(node->right.text ? node->right.text : "");
        const ASTNode* qualifier = node->right.node;
        if (!qualifier)
            return name(node->left.sym);
        std::string text = "(" + name(node->left.sym) + " unit " + std::to_string(qualifier->left.u32);
        // The data-set group comes first and the run number after the slash, as Qualifier stores
        // them.
        if (qualifier->right.node)
            text += " run " + std::to_string(qualifier->right.node->left.u32) + "/" +
                    std::to_string(qualifier->right.node->right.u32);
        return text + ")";
    }
    case Add:
        return two("+", node);
    case Subtract:
        return two("-", node);
    case Multiply:
        return two("*", node);
    case Divide:
        return two("/", node);
    case ImpliedMultiply:
        return two("&", node);
    case Power:
        return two("^", node);
    case SuperscriptPower:
        return two("sup", node);
    case Greater:
        return two(">", node);
    case Less:
        return two("<", node);
    case NotEqual:
        return two("<>", node);
    case Equal:
        return two("==", node);
    case GreaterEqual:
        return two(">=", node);
    case LessEqual:
        return two("<=", node);
    case ArgumentList:
        return two(",", node);
    case RangeBounds:
        return two("..", node);
    case UnaryPlus:
        return "(pos " + Prefix(node->left.node) + ")";
    case Negate:
        return "(neg " + Prefix(node->left.node) + ")";
    case Parentheses:
        return "(paren " + Prefix(node->left.node) + ")";
    case FunctionCall:
    case UserFunctionCall:
        // A call with arguments a, b, c prints as (f (, a (, b c))), showing the nesting of the
        // list.
        return "(" + name(node->left.sym) + (node->right.node ? " " + Prefix(node->right.node) : "") + ")";
    // The left link holds the transform here instead of a symbol, so the name has to be fetched
    // through it.
    case TransformedCall:
        // Written as the call it stands for, as the text writer does.
        return "(" + name(node->left.transform->GetFunctionSymbol()) +
               (node->right.node ? " " + Prefix(node->right.node) : "") + ")";
    case Assignment:
        return "(= " + name(node->left.sym) + " " + Prefix(node->right.node) + ")";
    case BadAssignment:
        return "(bad= " + name(node->left.sym) + " " + Prefix(node->right.node) + ")";
    case ExpressionText:
        return "'" + std::string(node->left.text ? node->left.text : "") + "'";
    case ModelRange:
        return "(range " + Prefix(node->left.node) +
               (node->right.node ? " " + Prefix(node->right.node) : "") + ")";
    case EmptyParameter:
        return "empty";
    default:
        // A type without a form of its own prints as its number, and its children are not visited.
        return "#" + std::to_string(int(node->type));
    }
}

// An empty list gives an empty column, which brings the aligned size of a VectorBundle down to 0.
inline QVector<ZDataValue> Values(std::initializer_list<double> numbers)
{
    QVector<ZDataValue> values;
    for (double number : numbers)
        values.append(ZDataValue(number));
    return values;
}
} // namespace CalcTest
