/*
 * Classifies node, result and validity codes by comparison or table lookup, and works out how the
 * name left of an assignment sign has to be quoted and trimmed. For a typed line, the length up to
 * the sign is found first, then the blanks around the name, then whether the bare name needs
 * quotes; the caller can pass the resulting offsets on to build the new text. Questions about
 * child links go to the tree visitor. The functions keep no state between calls.
 */
#include "ZCalcParserLib.h"
#include "ASTNode.h"
#include "ExpressionResultInfo.h"
#include "ZCalcNodeVisitor.h"
#include "ZCalcTreeBuilder.h"
#include <cctype>
#include <cstring>

namespace ZCalcParserLib
{
bool IsConstant(NodeType type)
{
    return type == NumberLiteral || type == DegreesLiteral || type == InfinityLiteral;
}

bool IsRealConstant(NodeType type)
{
    return type == NumberLiteral || type == DegreesLiteral;
}

bool IsReference(NodeType type)
{
    return type == Reference;
}

bool IsConstantOrRef(NodeType type)
{
    return IsConstant(type) || type == Reference;
}

bool IsSimpleOperation(NodeType type)
{
    // Rests on the enum order: Add to ImpliedMultiply are the consecutive values 5 to 9.
    return type >= Add && type <= ImpliedMultiply;
}

bool IsUnaryOperation(NodeType type)
{
    return type == AbsoluteValue || type == UnaryPlus || type == Negate || type == Parentheses;
}

bool IsBinaryOperation(NodeType type)
{
    // The values 10 to 12 between the two ranges are one-operand kinds, so one range from Add to
    // LessEqual would take them in.
    return IsSimpleOperation(type) || (type >= Power && type <= LessEqual);
}

bool IsFactorOperation(NodeType type)
{
    return type == Multiply || type == Divide || type == ImpliedMultiply || type == Power ||
           type == SuperscriptPower;
}

FuncType OperatorFunction(NodeType type)
{
    switch (type)
    {
    case Add:
        return FuncAdd;
    case Subtract:
        return FuncSubtract;
    case Multiply:
    case ImpliedMultiply:
        return FuncMultiply;
    case Divide:
        return FuncDivide;
    case Greater:
        return FuncGreater;
    case Less:
        return FuncLess;
    case NotEqual:
        return FuncNotEqual;
    case Equal:
        return FuncEqual;
    case GreaterEqual:
        return FuncGreaterEqual;
    case LessEqual:
        return FuncLessEqual;
    default:
        // Power and SuperscriptPower land here, but so does a kind that is no operator;
        // IsBinaryOperation tells them apart.
        return FuncPower;
    }
}

bool UsesLeftNode(NodeType type)
{
    return ZCalcNodeVisitor::LeftIsChild(type);
}

bool UsesRightNode(NodeType type)
{
    return ZCalcNodeVisitor::RightIsChild(type);
}

bool UsesLeftNode(const ASTNode* node)
{
    return ZCalcNodeVisitor::LeftIsChild(node);
}

bool UsesRightNode(const ASTNode* node)
{
    return ZCalcNodeVisitor::RightIsChild(node);
}

int64_t GetNodePrecedence(NodeType type)
{
    // Indexed by type minus one, so the entries must follow the enum's order. Multiply (7) reads
    // entry 6 and gets 2; Power (13) reads entry 12, gets 3 and binds tighter.
    static constexpr int64_t kPrecedence[38] = {
        5, 5, 5, -1, 1, 1, 2,  2, 2, 4,  4,  4,  3,  3,  0,  0,  0, 0,  0,
        0, 3, 3, 3,  3, 0, -1, 5, 4, -1, -1, -1, -1, -1, -1, -1, 5, -1, 5,
    };
    if (type < 1 || type > 38)
        return -1;
    return kPrecedence[type - 1];
}

int ComparePrecedence(NodeType a, NodeType b)
{
    const int64_t pa = GetNodePrecedence(a);
    const int64_t pb = GetNodePrecedence(b);
    return pa > pb ? 1 : (pa < pb ? -1 : 0);
}

bool IsValidExpression(ExpressionValidity validity)
{
    // Only Valid (0) and ValidPending (1) lie below this limit.
    return validity < IncompleteAssignment;
}

bool IsInvalidModelRange(ExpressionValidity validity)
{
    return validity >= BadPointCount && validity <= RangeWithExtraText;
}

bool IsSingleValueData(ResultType type)
{
    return type == SingleValueResult || type == AssignedSingleValueResult;
}

bool IsMultiValueData(ResultType type)
{
    return type == DataColumnResult || type == AssignedDataColumnResult;
}

bool IsModelRangeData(ResultType type)
{
    return type == ModelRangeResult || type == AssignedModelRangeResult;
}

namespace
{
bool HoldsSuperscript(const char* name)
{
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    for (; *p; ++p)
    {
        // UTF-8 for U+2070 to U+207F. The terminating zero fails a comparison before any byte
        // behind it is read.
        if (p[0] == 0xE2 && p[1] == 0x81 && p[2] >= 0xB0 && p[2] <= 0xBF)
            return true;
        // Superscript two, three and one lie outside that block and take two bytes each.
        if (p[0] == 0xC2 && (p[1] == 0xB2 || p[1] == 0xB3 || p[1] == 0xB9))
            return true;
    }
    return false;
}

bool IsFunctionName(const char* name, ZCalcTreeBuilder* functions)
{
    return functions && functions->LookupFunction(name);
}

char* JoinName(const char* text, int length, int start, int end, bool addLineEnd, bool quote)
{
    const size_t all = std::strlen(text);
    // Without a name part the whole text is copied and quote has no effect.
    if (length < 1)
    {
        char* copy = new char[all + 2];
        std::memcpy(copy, text, all);
        size_t n = all;
        if (addLineEnd)
            copy[n++] = '\n';
        copy[n] = '\0';
        return copy;
    }
    const size_t nameLength = end > start ? size_t(end - start) : 0;
    const size_t restLength = size_t(length) < all ? all - size_t(length) : 0;
    // The four spare bytes hold two quotes, the line end and the terminator. For the text " a b
    // =3" with length 5, start 1 and end 4, three name bytes and the two of "=3" are kept; quoted,
    // that gives "a b"=3 without the outer blanks.
    char* result = new char[nameLength + restLength + 4];
    size_t n = 0;
    if (quote)
        result[n++] = '"';
    std::memcpy(result + n, text + start, nameLength);
    n += nameLength;
    if (quote)
        result[n++] = '"';
    std::memcpy(result + n, text + (all - restLength), restLength);
    n += restLength;
    if (addLineEnd)
        result[n++] = '\n';
    result[n] = '\0';
    return result;
}
} // namespace

DelimiterUse NameRequiresDelimiter(const char* name, ZCalcTreeBuilder* functions)
{
    if (!name)
        return NoDelimiter;
    const size_t length = std::strlen(name);
    if (length > 1 && name[0] == '"')
    {
        // The first closing quote must be the last character, otherwise the name does not count as
        // quoted already.
        const char* close = std::strchr(name + 1, '"');
        if (close && close == name + length - 1)
            return NoDelimiter;
    }
    // Tested before blanks, so "a + b" is reported as an operator name.
    if (std::strpbrk(name, "+-*/^><="))
        return QuotedOperatorName;
    if (std::strchr(name, ' '))
        return QuotedName;
    if (length > 0 && std::isdigit(static_cast<unsigned char>(name[0])))
        return QuotedName;
    if (length > 0 && IsFunctionName(name, functions))
        return QuotedName;
    if (HoldsSuperscript(name))
        return QuotedName;
    return NoDelimiter;
}

bool KeepDelimitersForDelimitedString(const char* name)
{
    return name && std::strchr(name, '_');
}

bool FindLHSLength(const char* text, int& length)
{
    if (!text || !*text)
        return false;
    const char* p = text;
    if (*text == '"')
    {
        const char* close = std::strchr(text + 1, '"');
        // An equals sign inside the quotes is passed over: "a=b"=3 gives length 5, both quotes
        // included.
        if (close && close[1] == '=' && close[2] != '=')
        {
            length = int(close + 1 - text);
            return true;
        }
        // With a blank after the closing quote the search goes on from there; an unclosed quote is
        // skipped as a single character.
        p = close ? close + 1 : text + 1;
    }
    for (; *p; ++p)
    {
        if (*p != '=')
            continue;
        // A run of equals signs is a comparison and is skipped whole, so x==1 has no left side.
        if (p[1] == '=')
        {
            while (p[1] == '=')
                ++p;
            continue;
        }
        // Passes over <= and >=; the position test keeps a leading equals sign from reading before
        // the text.
        if (p > text && (p[-1] == '<' || p[-1] == '>'))
            continue;
        length = int(p - text);
        return true;
    }
    return false;
}

bool RequiresLHSTrimming(const char* text, int length, int& start, int& end)
{
    if (!text || length < 1)
    {
        start = 0;
        end = length;
        return false;
    }
    start = 0;
    while (start < length && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    end = length;
    // Stopping at start leaves an all-blank name empty instead of letting end run below start.
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return end - start < length;
}

DelimiterUse LHSRequiresDelimiterAndOrTrim(const char* text, int& length, bool& trim, int& start, int& end,
                                           ZCalcTreeBuilder* functions)
{
    trim = false;
    start = 0;
    end = 0;
    if (!FindLHSLength(text, length))
        return NoDelimiter;
    trim = RequiresLHSTrimming(text, length, start, end);
    // The copy gives the name a terminator of its own, which the string searches need.
    const QByteArray name(text + start, end - start);
    return NameRequiresDelimiter(name.constData(), functions);
}

char* GetDelimitedString(const char* text, int length, int start, int end, bool addLineEnd)
{
    return text ? JoinName(text, length, start, end, addLineEnd, true) : nullptr;
}

char* GetTrimmedString(const char* text, int length, int start, int end, bool addLineEnd)
{
    return text ? JoinName(text, length, start, end, addLineEnd, false) : nullptr;
}

void InitializeExpressionResultInfo(ExpressionResultInfo& info)
{
    info.infoFlags = 0;
    info.behaviourFlags = 0;
    info.smoothingSpan = 0;
    // Valid is 0, so a merely zeroed result would pass as valid; this way it fails
    // IsValidExpression until a verdict is stored.
    info.validity = SyntaxError;
    info.resultType = NoResult;
    info.value = 0.0;
    info.errorText.clear();
}
} // namespace ZCalcParserLib
