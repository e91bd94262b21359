/*
 * Builds, clones, searches, evaluates, prints and frees the calculator's expression trees, and
 * measures the gaps between tokens in the text a tree was typed as. What a node's left and right
 * links hold (child, symbol, text, number or transform) depends on its type, so the type is tested
 * before a link is read, and ownership follows from it too. Tree walks mostly go through
 * ZCalcNodeVisitor, with small callbacks that collect, rewrite or free. Dependencies between
 * symbols form a separate graph of symlist cells hanging from each symbol; freeing cells leaves
 * the symbols alone.
 */
#include "ZCalcNodeHelper.h"
#include "ZCalcTreeRevision.h"
#include "ASTNode.h"
#include "IDataSource.h"
#include "IDiagramItem.h"
#include "IDiagramScene.h"
#include "IRepository.h"
#include "ZCalcNodeArray.h"
#include "ZCalcNodeVisitor.h"
#include "ZCalcStringGenerator.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcTransformedCall.h"
#include "ZDoubleHelper.h"
#include "ZNumberFormatter.h"
#include "symbol.h"
#include "symlist.h"
#include <QSet>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using namespace ZCalcParserLib;

namespace
{
// Shared by every thread that logs; it only labels error lines.
std::atomic<int> sLogLine{0};

char* DuplicateText(const char* text)
{
    // qstrdup allocates with new[], which is why FreeCalcNode releases these texts with delete[].
    return text ? qstrdup(text) : nullptr;
}

ASTNode* NewNode(NodeType type)
{
    return new ASTNode(type);
}

// A literal keeps the text it was typed as there, a reference not yet bound to a symbol its name.
bool OwnsRightText(const ASTNode* node)
{
    // The symbol test matters because a bound reference uses the right link for a unit qualifier
    // node; deleting that as text would corrupt memory.
    return IsConstant(node->type) || (node->type == Reference && !node->left.sym);
}

bool IsDataColumn(const symbol* sym)
{
    return sym && IsMultiValueData(sym->type);
}

// The search walks stop at references and never enter a unit qualifier.
template <class Visit> void WalkToReferences(ASTNode* node, Visit&& visit)
{
    // The visitor sees the reference itself before the walk turns back, so callbacks can still
    // collect it.
    ZCalcNodeVisitor::Walk(node, [&visit](ASTNode* visited)
                           { return visit(visited) && visited->type != Reference; });
}

ASTNode* RecReplaceNegation(ASTNode* node, const ASTNode* parent, bool& replaced);

// Searches the children of a node that is not rewritten itself.
bool ReplaceNegationBelow(ASTNode* node)
{
    bool replaced = false;
    // Each child link is overwritten with what the callback returns, which lets a bracket take the
    // place of the node it encloses.
    ZCalcNodeVisitor::ReplaceEachChild(node, [&replaced, node](ASTNode* child)
                                       { return RecReplaceNegation(child, node, replaced); });
    return replaced;
}

// What the parent keeps in the node's place: a bracket around it, or the node.
ASTNode* RecReplaceNegation(ASTNode* node, const ASTNode* parent, bool& replaced)
{
    if (!node || node->type == Reference)
        return node;
    // Matches on the symbol's function type and not on its name, so a localized name makes no
    // difference.
    if (node->type == FunctionCall && node->left.sym && node->left.sym->type == FunctionSymbol &&
        node->left.sym->functionType == FuncNeg)
    {
        ASTNode* kept = node;
        // An implied product has no sign between its factors: 2 neg(3) without a bracket would
        // read as 2 -3, a subtraction, so it becomes 2 (-3).
        if (parent->type == ImpliedMultiply)
        {
            kept = NewNode(Parentheses);
            kept->SetLinks(ASTNodeLink::Node(node), ASTNodeLink::U32(1));
        }
        node->Retype(Negate);
        // A call keeps its argument on the right and a negation its operand on the left, so the
        // child changes sides. The right link is cleared, or the operand would hang from the node
        // twice.
        node->SetLinks(ASTNodeLink::Node(node->right.node), ASTNodeLink::Node(nullptr));
        replaced = true;
        return kept;
    }
    // The search stands before the ||, so it still runs when an earlier sibling has already set
    // the flag.
    replaced = ReplaceNegationBelow(node) || replaced;
    return node;
}

// Returns whether the subtree refers to the symbol, and on the way back up clears the value of
// each node above such a reference. In a + b * c with c changed, c, the product and the sum lose
// their values while a and b keep theirs. The given state goes to the references only.
bool RecUnevaluate(ASTNode* node, const symbol* sym, EvaluationState state, bool detach)
{
    if (!node)
        return false;
    // The last test keeps a null symbol from matching every unbound reference.
    if (node->type == Reference && node->left.sym == sym && sym)
    {
        node->Forget(state);
        if (detach)
        {
            // The unit qualifier has to go before the name takes over the right link, or it would
            // leak. With the symbol unbound as well, the node meets OwnsRightText and frees its
            // name itself.
            ZCalcNodeHelper::DestroyCalcNode(node->right.node, true);
            node->SetRight(ASTNodeLink::Text(DuplicateText(sym->name)));
            node->BindSymbol(nullptr);
        }
        return true;
    }
    bool marked = false;
    // The recursive call comes first in the ||, so all children are visited even after one was
    // marked.
    ZCalcNodeVisitor::ForEachChild(node, [&](ASTNode* child)
                                   { marked = RecUnevaluate(child, sym, state, detach) || marked; });
    if (marked)
        node->Forget();
    return marked;
}

// Depth-first search along the dependency lists. The visited set makes it end on circular
// dependencies and keeps shared branches from being walked twice.
bool WalkDependencies(const symbol* from, const symbol* target, ZCalcSymbolArray& visited)
{
    for (const symlist* cell = from->dependencies; cell; cell = cell->next)
    {
        // Tested before the visited set is consulted, so a cycle leading back to the target counts
        // as a hit.
        if (cell->sym == target)
            return true;
        if (cell->sym && !visited.ContainsSymbol(cell->sym))
        {
            visited.AddSymbol(cell->sym);
            if (WalkDependencies(cell->sym, target, visited))
                return true;
        }
    }
    return false;
}

// Single-value sources tell the precision of the numbers they hold.
bool SourceNumberFormatter(const ZData::IRepository* repository, const symbol* sym,
                           ZNumberFormatter& formatter)
{
    // A symbol with a null source ID is not looked up at all; on false the caller's formatter is
    // left as it was.
    ZData::IDataSource* source = repository && !sym->GetDataSourceID().IsNull()
                                     ? repository->GetDataSource(sym->GetDataSourceID())
                                     : nullptr;
    if (!source)
        return false;
    formatter = source->GetNumberFormatter();
    return true;
}

// Gathers display precision from the literals and data sources in a tree. Precision and digit
// counts are only raised, so the most precise operand decides: 1.5 + 2.25 asks for two decimals.
struct HintWalk
{
    const ZData::IRepository* repository;
    ZNumberFormatter& formatter;
    // Literals keep the text as typed, with the separator they were typed with.
    QString decimalPoint;
    // Set once a literal or a data source has supplied a precision; without it the caller drops
    // the result.
    bool found = false;
    // Set by operations that can yield fractions from whole operands, such as 1 / 3.
    bool needsDecimals = false;

    void Literal(const QString& text)
    {
        bool invalid = false;
        int decimals = 0;
        int exponent = 0;
        bool scientific = false;
        int mantissaDigits = 0;
        ZNumberFormatter::StringToNumber(text, decimalPoint, &invalid, &decimals, &exponent, &scientific,
                                         &mantissaDigits, nullptr);
        if (scientific)
        {
            // Only the fixed-decimals mode gives way to scientific notation; any other mode chosen
            // beforehand stays. After the switch, decimals of later plain literals no longer
            // count.
            if (formatter.GetNumericOutputFormatMode() == ZNumberFormatter::FixedDecimalsMode)
                formatter.SetNumericOutputFormatMode(ZNumberFormatter::ScientificNotationMode);
            if (mantissaDigits > formatter.GetScientificNotationDigitsCount())
                formatter.SetScientificNotationDigitsCount(mantissaDigits);
        }
        else if (formatter.GetNumericOutputFormatMode() == ZNumberFormatter::FixedDecimalsMode &&
                 decimals > formatter.GetFixedPrecision())
        {
            formatter.SetFixedPrecision(decimals);
        }
        found = true;
    }

    void Walk(const ASTNode* node)
    {
        ZCalcNodeVisitor::Walk(node, [this](const ASTNode* visited) { return Visit(visited); });
    }

    // Whether the hint depends on what lies below the node too.
    bool Visit(const ASTNode* node)
    {
        // A constant without text gives no hint, and constants have nothing below them to visit.
        if (IsConstant(node->type))
        {
            if (node->right.text)
                Literal(QString::fromUtf8(node->right.text));
            return false;
        }
        switch (node->type)
        {
        case Reference:
        {
            ZNumberFormatter source;
            if (node->left.sym && IsSingleValueData(node->left.sym->type) &&
                SourceNumberFormatter(repository, node->left.sym, source))
            {
                // Only the fixed precision is taken from the source; its output mode is ignored.
                if (source.GetFixedPrecision() > formatter.GetFixedPrecision())
                    formatter.SetFixedPrecision(source.GetFixedPrecision());
                found = true;
            }
            return false;
        }
        case Divide:
        case FunctionCall:
            // The operands are still visited, since their own decimals may ask for more than the
            // minimum applied at the end.
            needsDecimals = true;
            return true;
        case Power:
        case SuperscriptPower:
        {
            const ASTNode* exponent = node->right.node;
            // A known exponent of 1 or more, as in x^2, adds no need for decimals. x^-1, x^0.5 and
            // an exponent not yet evaluated do.
            if (!(exponent && exponent->state == Evaluated && exponent->value >= 1.0))
                needsDecimals = true;
            return true;
        }
        case ModelRange:
        {
            // The parts of a range are walked by hand, because each way out of this case returns
            // false and so keeps the walker from going below the node.
            Walk(node->left.node);
            const ASTNode* third = node->right.node;
            // No third part means an open range: the bounds alone give the hint.
            if (!third)
                return false;
            // A sign marks the third part as a step, so its literal is read for decimals like any
            // other.
            if (third->type == UnaryPlus || third->type == Negate)
            {
                Walk(third);
                return false;
            }
            // A point count stands for the step it makes.
            const ASTNode* bounds = node->left.node;
            const double lower = bounds ? ZCalcNodeHelper::RecEvaluateNode(bounds->left.node) : 0.0;
            const double upper = bounds ? ZCalcNodeHelper::RecEvaluateNode(bounds->right.node) : 0.0;
            const int n = int(ZCalcNodeHelper::RecEvaluateNode(third));
            Literal(QString::number((upper - lower) / n, 'g', 6));
            return false;
        }
        default:
            return true;
        }
    }
};

// Must be called with one of the seven operators that SpacingScan::Node groups together; Less is
// served by the default, and so would be any other type.
char OperatorCharacter(NodeType type)
{
    switch (type)
    {
    case Add:
        return '+';
    case Subtract:
        return '-';
    case Multiply:
        return '*';
    case Divide:
        return '/';
    case Power:
        return '^';
    case Greater:
        return '>';
    default:
        return '<';
    }
}

// A node's spacing as the scan finds it; what changed goes to the node when the scan leaves it.
class SpacingEdit
{
public:
    explicit SpacingEdit(ASTNode* node) : mNode(node)
    {
        // Both copies start equal, so a later difference shows which slots the scan has set.
        for (int i = 0; i < 4; ++i)
            mFound[i] = mHad[i] = node->spacing[i];
    }
    ~SpacingEdit()
    {
        // Writing back only changed slots lets two edits of one node nest. Node() opens one for
        // every node, while Comparison, Statements, Declaration and Separator record through their
        // own; the outer edit has changed nothing and so does not overwrite their result with old
        // values. A scan that fails midway still stores the gaps found so far.
        for (int i = 0; i < 4; ++i)
            if (mFound[i] != mHad[i])
                mNode->SetSpacing(i, mFound[i]);
    }
    SpacingEdit(const SpacingEdit&) = delete;
    SpacingEdit& operator=(const SpacingEdit&) = delete;
    uint8_t& operator[](int index) { return mFound[index]; }

private:
    ASTNode* mNode;
    uint8_t mHad[4];
    uint8_t mFound[4];
};

// Walks the typed text alongside the tree, recording how many characters precede each token.
class SpacingScan
{
public:
    SpacingScan(const QString& text, const QMap<symbol*, QString>& aliases) : mText(text), mAliases(aliases)
    {
    }

    // Looks for the node's tokens in the order they were typed, because the position only moves
    // forward; the && chains depend on this order and stop at the first token not found. For "1 +
    // 23", 1 has gap 0, + is found at 2 after position 1 and has gap 1, and 23 is found at 4 after
    // position 3 and has gap 1.
    bool Node(ASTNode* node)
    {
        if (!node)
            return false;
        SpacingEdit count(node);
        switch (node->type)
        {
        case NumberLiteral:
        case DegreesLiteral:
            return Text(QString::fromUtf8(node->right.text), count[0]);
        case Reference:
            // A bound reference may have been typed by an alias or in brackets, which Name
            // handles; an unbound one still carries its own text.
            return node->left.sym ? Name(node->left.sym, count[0])
                                  : Text(QString::fromUtf8(node->right.text), count[0]);
        case Add:
        case Subtract:
        case Multiply:
        case Divide:
        case Power:
        case Greater:
        case Less:
            return Node(node->left.node) && Char(QLatin1Char(OperatorCharacter(node->type)), count[0]) &&
                   Node(node->right.node);
        case ImpliedMultiply:
            // There is no sign to find, so the space between the factors is counted at the right
            // factor's first token.
            return Node(node->left.node) && Node(node->right.node);
        case SuperscriptPower:
        {
            if (!Node(node->left.node))
                return false;
            ASTNode* exponent = node->right.node;
            // An exponent other than a number literal is passed over: its text is not read and the
            // position stays behind the base.
            if (!exponent || exponent->type != NumberLiteral)
                return true;
            bool digits = true;
            SpacingEdit exponentSpacing(exponent);
            // The text holds the exponent as superscript characters, so the literal is converted
            // before the search. The gap belongs to the exponent node, which needs an edit of its
            // own here because Node() is not called for it.
            return Text(ZCalcStringGenerator::ConvertNumberStringToSuperscript(exponent->right.text, digits),
                        exponentSpacing[0]);
        }
        case NotEqual:
        case Equal:
        case GreaterEqual:
        case LessEqual:
            return Comparison(node);
        case UnaryPlus:
        case Negate:
            // The sign comes before the operand, and an operand missing from the tree is accepted.
            return Char(QLatin1Char(node->type == UnaryPlus ? '+' : '-'), count[0]) &&
                   Optional(node->left.node);
        case FunctionCall:
        case UserFunctionCall:
            return Text(node->left.sym ? QString::fromUtf8(node->left.sym->name) : QString(), count[0]) &&
                   Char(QLatin1Char('('), count[1]) && Optional(node->right.node) &&
                   Char(QLatin1Char(')'), count[2]);
        case TransformedCall:
            // After the transformation the left link holds the transform object instead of a
            // symbol, so the name comes from there.
            return Text(node->left.transform ? node->left.transform->GetFunctionName() : QString(),
                        count[0]) &&
                   Char(QLatin1Char('('), count[1]) && Optional(node->right.node) &&
                   Char(QLatin1Char(')'), count[2]);
        case ArgumentList:
            return Node(node->left.node) && Separator(node) && Optional(node->right.node);
        case StatementList:
            // A bare list is scanned without braces; only the body of a function declaration has
            // them.
            return Statements(node, false);
        case Assignment:
        case BadAssignment:
            // A target typed as a Greek or subscript spelling is found by that spelling, as a reference is.
            return (node->left.sym ? Name(node->left.sym, count[0]) : Text(QString(), count[0])) &&
                   Char(QLatin1Char('='), count[1]) && Node(node->right.node);
        case Parentheses:
            return Char(QLatin1Char('('), count[0]) && Optional(node->left.node) &&
                   Char(QLatin1Char(')'), count[1]);
        case ExpressionText:
            return Text(QString::fromUtf8(node->left.text), count[0]);
        case ModelRange:
        {
            if (!Char(QLatin1Char('{'), count[0]) || !Optional(node->left.node) ||
                !Char(QLatin1Char(';'), count[1]))
                return false;
            // The sign of an open range is written back by the writer itself: it is no gap before "}".
            uint8_t unrecorded = 0;
            if (node->right.node ? !Node(node->right.node) : !Char(QChar(0x211D), unrecorded))
                return false;
            return Char(QLatin1Char('}'), count[2]);
        }
        case RangeBounds:
            // The blanks around the dots belong to the token, so "0 .. 5" records gap 0 and only
            // additional blanks before it are counted.
            return Node(node->left.node) && Text(QStringLiteral(" .. "), count[0]) && Node(node->right.node);
        case IfThen:
            return Text(QStringLiteral("if"), count[0]) && Optional(node->left.node) &&
                   Text(QStringLiteral("then"), count[1]) && Optional(node->right.node) &&
                   Char(QLatin1Char(';'), count[2]);
        case IfThenElse:
            // Only "if" and the condition are handled here; the ThenElse node on the right covers
            // the text from "then" to the last semicolon.
            return Text(QStringLiteral("if"), count[0]) && Optional(node->left.node) &&
                   Optional(node->right.node);
        case ThenElse:
            return Text(QStringLiteral("then"), count[0]) && Optional(node->left.node) &&
                   Char(QLatin1Char(';'), count[1]) && Text(QStringLiteral("else"), count[2]) &&
                   Optional(node->right.node) && Char(QLatin1Char(';'), count[3]);
        case InfinityLiteral:
            // A signed infinity is one token: its sign is not spacing.
            return node->right.text && *node->right.text ? Text(QString::fromUtf8(node->right.text), count[0])
                                                         : Char(QChar(0x221E), count[0]);
        // Nothing was typed for it, so the scan goes on from the same position.
        case EmptyParameter:
            return true;
        case UserFunctionDeclaration:
            return Declaration(node);
        default:
            // A type without a case fails the whole scan, so a new node type needs its tokens
            // added above.
            return false;
        }
    }

private:
    bool Optional(ASTNode* node) { return !node || Node(node); }

    // A gap is stored in one byte and wraps around: 255 characters still fit, 256 are recorded as
    // 0 and 300 as 44.
    static uint8_t Gap(int characters) { return uint8_t(characters & 0xFF); }

    bool Char(QChar c, uint8_t& count)
    {
        // Searches ahead and not just at the current position; whatever is skipped counts as gap,
        // blank or not.
        const int at = mText.indexOf(c, mPos);
        if (at < 0)
            return false;
        count = Gap(at - mPos);
        mPos = at + 1;
        return true;
    }

    bool Text(const QString& token, uint8_t& count)
    {
        const int at = mText.indexOf(token, mPos);
        if (at < 0)
            return false;
        int gap = at - mPos;
        int next = at + token.size();
        // Quotes typed around a token belong to it and not to the gap. For "abc" in quotes at the
        // start of the text, the token is found at 1, the gap drops from 1 to 0, and the position
        // moves past the closing quote to 5 instead of 4. A gap of at least 1 makes sure the
        // opening quote has not been consumed already.
        if (gap >= 1 && mText[at - 1] == QLatin1Char('"') && next < mText.size() &&
            mText[next] == QLatin1Char('"'))
        {
            --gap;
            ++next;
        }
        count = Gap(gap);
        mPos = next;
        return true;
    }

    bool Name(symbol* sym, uint8_t& count)
    {
        const auto alias = mAliases.constFind(sym);
        if (alias != mAliases.constEnd())
        {
            // The alias has to stand right after the blanks. Searching ahead, as Text does, could
            // match the same letters in a later token.
            int at = mPos;
            while (at < mText.size() && mText[at].isSpace())
                ++at;
            if (mText.midRef(at).startsWith(*alias))
            {
                count = Gap(at - mPos);
                mPos = at + alias->size();
                return true;
            }
        }
        // Reached when there is no alias or the text does not show it here, so the symbol's own
        // name is tried as well.
        const QString name = QString::fromUtf8(sym->name);
        if (!name.startsWith(QLatin1Char('[')))
            return Text(name, count);
        if (!name.endsWith(QLatin1Char(']')))
            return false;
        const int at = mText.indexOf(QLatin1Char('['), mPos);
        // A bracketed name is compared without its closing bracket, so further text before the
        // bracket is allowed: the name [Temp] also matches a typed [Temp (C)]. Only the next
        // opening bracket is tried.
        if (at < 0 || !mText.midRef(at).startsWith(name.leftRef(name.size() - 1)))
            return false;
        const int close = mText.indexOf(QLatin1Char(']'), at + name.size() - 1);
        if (close < 0)
            return false;
        count = Gap(at - mPos);
        // Continues after the typed closing bracket, which may lie further on than the length of
        // the stored name suggests.
        mPos = close + 1;
        return true;
    }

    bool Comparison(ASTNode* node)
    {
        SpacingEdit spacing(node);
        static const struct
        {
            NodeType type;
            const char* pair;
            char16_t sign;
        } kSigns[] = {{NotEqual, "<>", 0x2260},
                      {Equal, "==", 0x2261},
                      {GreaterEqual, ">=", 0x2265},
                      {LessEqual, "<=", 0x2264}};
        for (const auto& sign : kSigns)
        {
            if (sign.type != node->type)
                continue;
            // Has to be scanned before the sign is looked for, or a comparison inside the left
            // operand would supply the sign for this one.
            if (!Node(node->left.node))
                return false;
            // The form typed first after the left operand; walking the operands again for the other form
            // would cost time exponential in the nesting of comparisons.
            const QString pair = QString::fromLatin1(sign.pair);
            const int pairAt = mText.indexOf(pair, mPos);
            const int signAt = mText.indexOf(QChar(sign.sign), mPos);
            const bool typedPair = pairAt >= 0 && (signAt < 0 || pairAt < signAt);
            // When neither form is in the text, the search for the single sign fails and ends the
            // scan.
            return (typedPair ? Text(pair, spacing[0]) : Char(QChar(sign.sign), spacing[0])) &&
                   Node(node->right.node);
        }
        return false;
    }

    // Called after the left argument has been scanned, so separators inside a nested call there
    // are already behind the position.
    bool Separator(ASTNode* list)
    {
        const int comma = mText.indexOf(QLatin1Char(','), mPos);
        const int semicolon = mText.indexOf(QLatin1Char(';'), mPos);
        // A missing separator is reported as -1, which would win a plain minimum; the minimum is
        // taken only when both were found.
        int at = comma < 0 ? semicolon : (semicolon < 0 ? comma : qMin(comma, semicolon));
        if (at < 0)
            return false;
        list->SetSpacing(0, Gap(at - mPos));
        // Slot 3 holds the separator character itself and not a gap, so comma and semicolon lists
        // can be told apart later.
        list->SetSpacing(3, uint8_t(mText[at].toLatin1()));
        mPos = at + 1;
        return true;
    }

    bool Statements(ASTNode* list, bool braced)
    {
        // A declaration passes its body here directly without going through Node(), so the list
        // needs its own edit.
        SpacingEdit spacing(list);
        if (braced && !Char(QLatin1Char('{'), spacing[0]))
            return false;
        // The semicolon is required even when the statement on either side is missing.
        if (!Optional(list->left.node) || !Char(QLatin1Char(';'), spacing[1]) || !Optional(list->right.node))
            return false;
        return !braced || Char(QLatin1Char('}'), spacing[2]);
    }

    bool Declaration(ASTNode* node)
    {
        SpacingEdit spacing(node);
        uint8_t unrecorded = 0;
        // Expects the typed form {name ...)} = body. The parameters are not matched: the search
        // for the closing parenthesis skips over them, and the braces are found without being part
        // of any name.
        if (!Char(QLatin1Char('{'), unrecorded) ||
            !Text(node->left.sym ? QString::fromUtf8(node->left.sym->name) : QString(), spacing[0]) ||
            !Char(QLatin1Char(')'), unrecorded) || !Char(QLatin1Char('}'), spacing[1]) ||
            !Char(QLatin1Char('='), spacing[2]))
            return false;
        ASTNode* body = node->right.node;
        // A statement list brings its own braces and takes no semicolon after them; a single
        // expression must end in one. A missing body fails the scan, because Node() rejects null.
        if (body && body->type == StatementList)
            return Statements(body, true);
        return Node(body) && Char(QLatin1Char(';'), spacing[3]);
    }

    const QString& mText;
    const QMap<symbol*, QString>& mAliases;
    int mPos = 0;
};

// Labels for the dump and the diagram. Both power types share one sign, and types that are not
// operators get an empty text.
const char* OperatorText(NodeType type)
{
    switch (type)
    {
    case Add:
        return "+";
    case Subtract:
        return "-";
    case Multiply:
        return "*";
    case Divide:
        return "/";
    case ImpliedMultiply:
        return " ";
    case Power:
    case SuperscriptPower:
        return "^";
    case Greater:
        return ">";
    case Less:
        return "<";
    case NotEqual:
        return "<>";
    case Equal:
        return "==";
    case GreaterEqual:
        return ">=";
    case LessEqual:
        return "<=";
    case ArgumentList:
        return ",";
    default:
        return "";
    }
}
} // namespace

ASTNode* ZCalcNodeHelper::NewCalcNode(NodeType type, ZCalcNodeArray* array)
{
    ASTNode* node = NewNode(type);
    // Recording the node gives the caller a way to free it through DestroyNodes even if it never
    // gets linked into a tree.
    if (array)
        array->AddNode(node);
    return node;
}

// Without wholeSubtree the children stay allocated, as needed when they are freed one by one from
// an array or are still in use elsewhere.
void ZCalcNodeHelper::DestroyCalcNode(ASTNode* node, bool wholeSubtree)
{
    if (!node)
        return;
    if (wholeSubtree)
        RecFreeCalcNode(node);
    else
        FreeCalcNode(node);
}

void ZCalcNodeHelper::RecFreeCalcNode(ASTNode* node)
{
    // Nodes are freed in the second callback, when the walk leaves them, because their links are
    // needed until the children have been reached. The first callback only lets the walk go on.
    ZCalcNodeVisitor::Walk(
        node, [](ASTNode*) { return true; }, [](ASTNode* visited) { FreeCalcNode(visited); });
}

void ZCalcNodeHelper::FreeCalcNode(ASTNode* node)
{
    if (!node)
        return;
    // Has to run while type and links are intact, since they decide whether the right link is text
    // at all.
    if (OwnsRightText(node))
        delete[] node->right.text;
    switch (node->type)
    {
    case TransformedCall:
        delete node->left.transform;
        break;
    case ExpressionText:
        delete[] node->left.text;
        break;
    case UserFunctionDeclaration:
        if (node->left.sym)
        {
            // The declaration node owns its symbol's dependency cells but not the symbol. The list
            // pointer is reset because the symbol lives on and would otherwise point to freed
            // cells.
            DestroySymbolList(node->left.sym->dependencies);
            node->left.sym->SetDependencies(nullptr);
        }
        break;
    default:
        break;
    }
    delete node;
}

void ZCalcNodeHelper::DestroySymbolList(symlist* list)
{
    while (list)
    {
        // Read before the delete, as the cell's memory is gone afterwards.
        symlist* next = list->next;
        delete list;
        list = next;
    }
}

symlist* ZCalcNodeHelper::CloneSymbolList(const symlist* list)
{
    symlist* head = nullptr;
    // Points to the link that the next cell goes into, so the order is kept and the first cell
    // needs no special case. The clone shares the symbols of the original.
    symlist** tail = &head;
    for (; list; list = list->next)
    {
        *tail = new symlist{list->sym, nullptr};
        tail = &(*tail)->next;
    }
    return head;
}

ASTNode* ZCalcNodeHelper::RecCloneCalcNode(const ASTNode* node)
{
    if (!node)
        return nullptr;
    ASTNode* copy = NewNode(node->type);
    // At first the copy shares everything with the original. The steps below replace each owned
    // text, the transform and the children; a new kind of owned payload must be added there too,
    // or both nodes would free it.
    copy->SetLinks(node->left, node->right);
    // What a node owns besides its children: each copy owns its own.
    if (OwnsRightText(node))
        copy->SetRight(ASTNodeLink::Text(DuplicateText(node->right.text)));
    switch (node->type)
    {
    case TransformedCall:
        // The transform belongs to a single node, which deletes it, so the copy goes back to a
        // plain call of the same function. This comes before the children are cloned, because the
        // type decides which links are children.
        copy->Retype(FunctionCall);
        copy->SetLeft(
            ASTNodeLink::Sym(node->left.transform ? node->left.transform->GetFunctionSymbol() : nullptr));
        break;
    case ExpressionText:
        copy->SetLeft(ASTNodeLink::Text(DuplicateText(node->left.text)));
        break;
    default:
        break;
    }
    // Each link still points to the original's child until the returned clone replaces it.
    ZCalcNodeVisitor::ReplaceEachChild(copy, [](ASTNode* child) { return RecCloneCalcNode(child); });
    return copy;
}

void ZCalcNodeHelper::CopyNode(ASTNode* target, const ASTNode* source)
{
    if (!target || !source)
        return;
    target->CopyFrom(*source);
    // A unary node's operand is cloned, so the two nodes do not end up freeing the same child.
    if (IsUnaryOperation(source->type))
        target->SetLeft(ASTNodeLink::Node(RecCloneCalcNode(source->left.node)));
}

bool ZCalcNodeHelper::ExceedsDepth(const ASTNode* root, int maximum)
{
    // An explicit stack replaces recursion, so measuring a very deep tree does not use up the call
    // stack.
    std::vector<std::pair<const ASTNode*, int>> pending;
    // The root counts as depth 1: a lone node exceeds a maximum of 0 but not of 1. A null root
    // exceeds nothing.
    if (root)
        pending.emplace_back(root, 1);
    while (!pending.empty())
    {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        // Stops at the first node beyond the limit, without looking at the rest of the tree.
        if (depth > maximum)
            return true;
        ZCalcNodeVisitor::ForEachChild(node,
                                       [&pending, depth = depth](const ASTNode* child)
                                       {
                                           if (child)
                                               pending.emplace_back(child, depth + 1);
                                       });
    }
    return false;
}

bool ZCalcNodeHelper::ReplaceNegationFunctionNodes(ASTNode* root)
{
    if (!root || root->type == Reference)
        return false;
    // The root itself is not rewritten, since a replacement needs a parent link to be stored in.
    // The result tells whether at least one call below it was changed.
    return ReplaceNegationBelow(root);
}

symbol* ZCalcNodeHelper::FindSymbolDependencyByType(const symbol* sym, SymbolType type)
{
    if (!sym)
        return nullptr;
    for (const symlist* cell = sym->dependencies; cell; cell = cell->next)
    {
        if (!cell->sym)
            continue;
        // Asking for DataColumnSymbol accepts every multi-value type; any other type has to match
        // exactly. The first match in list order wins, which is the one added last when the list
        // was built with AddSymbolDependency.
        if (cell->sym->type == type || (type == DataColumnSymbol && IsMultiValueData(cell->sym->type)))
            return cell->sym;
    }
    return nullptr;
}

bool ZCalcNodeHelper::FindDescendantNodes(ASTNode* root, NodeType collect, NodeType stop,
                                          ZCalcNodeArray& array)
{
    if (!root)
        return false;
    ZCalcNodeVisitor::Walk(root,
                           [&array, collect, stop](ASTNode* node)
                           {
                               // Tested before the stop type, so a node that is both is collected
                               // although nothing below it is visited.
                               if (node->type == collect)
                                   array.AddNode(node);
                               return node->type != stop;
                           });
    // Also true when the array already held nodes on entry, so pass an empty array to learn about
    // this search alone.
    return !array.IsEmpty();
}

// Collects the list nodes, not the arguments, but returns the number of arguments. Lists nest to
// the right, so f(a, b, c) adds two nodes and returns 3, while f(a) adds none and returns 1.
int ZCalcNodeHelper::FindArgumentNodes(ASTNode* call, ZCalcNodeArray& array)
{
    if (!call || call->type != FunctionCall)
        return 0;
    ASTNode* argument = call->right.node;
    if (!argument)
        return 0;
    int count = 1;
    for (; argument && argument->type == ArgumentList; argument = argument->right.node)
    {
        array.AddNode(argument);
        ++count;
    }
    return count;
}

// Counts as FindArgumentNodes does without collecting anything, and accepts transformed calls as
// well.
int ZCalcNodeHelper::DetermineNumArgumentNodes(const ASTNode* call)
{
    if (!call || (call->type != FunctionCall && call->type != TransformedCall))
        return 0;
    const ASTNode* argument = call->right.node;
    if (!argument)
        return 0;
    int count = 1;
    for (; argument && argument->type == ArgumentList; argument = argument->right.node)
        ++count;
    return count;
}

void ZCalcNodeHelper::UnevaluateNodesForSymbol(ASTNode* root, const symbol* sym, EvaluationState state,
                                               bool detach)
{
    RecUnevaluate(root, sym, state, detach);
}

void ZCalcNodeHelper::FindMeasurementDependencies(ASTNode* root, ZCalcNodeArray& array, bool collectImmediate)
{
    WalkToReferences(root,
                     [&array, collectImmediate](ASTNode* node)
                     {
                         // A collected call stands for all that is in it, so data columns among
                         // its arguments are not listed separately. An immediate transform is
                         // collected only on request; otherwise the walk goes into its arguments.
                         if (node->type == TransformedCall && node->left.transform &&
                             (collectImmediate || !node->left.transform->TransformIsImmediate()))
                         {
                             array.AddNode(node);
                             return false;
                         }
                         if (node->type == Reference && IsDataColumn(node->left.sym))
                             array.AddNode(node);
                         return true;
                     });
}

void ZCalcNodeHelper::FindDescendantSymbols(ASTNode* root, QList<symbol*>& symbols)
{
    WalkToReferences(root,
                     [&symbols](ASTNode* node)
                     {
                         // Keeps the order of first appearance, with each symbol listed once.
                         if (node->type == Reference && node->left.sym && !symbols.contains(node->left.sym))
                             symbols.append(node->left.sym);
                         return true;
                     });
}

bool ZCalcNodeHelper::FindSymbolDependencies(const symbol*, ASTNode* root, ZCalcSymbolArray& array)
{
    WalkToReferences(root,
                     [&array](ASTNode* node)
                     {
                         if (node->type == Reference && node->left.sym)
                             array.AddSymbol(node->left.sym);
                         return true;
                     });
    // True even when no reference was found, so the array has to be inspected for that.
    return true;
}

bool ZCalcNodeHelper::SymbolDependsOnSymbol(const symbol* a, const symbol* b, bool directOnly)
{
    // A symbol is not reported as depending on itself, even when its dependencies form a cycle.
    if (!a || a == b || !a->dependencies)
        return false;
    if (directOnly)
    {
        for (const symlist* cell = a->dependencies; cell; cell = cell->next)
        {
            if (cell->sym == b)
                return true;
        }
        return false;
    }
    ZCalcSymbolArray visited;
    return WalkDependencies(a, b, visited);
}

bool ZCalcNodeHelper::SymbolArrayDependsOnSymbol(const ZCalcSymbolArray& array, const symbol* sym,
                                                 bool directOnly)
{
    // Membership alone counts as dependence, and with directOnly it is the only thing looked at.
    if (array.ContainsSymbol(sym))
        return true;
    if (directOnly)
        return false;
    // Shared by all entries: what an earlier walk went through without finding the symbol need not
    // be searched again.
    ZCalcSymbolArray visited;
    for (int i = 0; i < array.GetSymbolCount(); ++i)
    {
        const symbol* entry = array[i];
        if (entry && entry != sym && WalkDependencies(entry, sym, visited))
            return true;
    }
    return false;
}

// True means the dependency is in the list afterwards, whether it was added now or earlier. A
// symbol cannot be made to depend directly on itself.
bool ZCalcNodeHelper::AddSymbolDependency(symbol* sym, symbol* dependency)
{
    if (!sym || sym == dependency)
        return false;
    for (const symlist* cell = sym->dependencies; cell; cell = cell->next)
    {
        if (cell->sym == dependency)
            return true;
    }
    // The new cell goes to the front, so the list runs from the latest addition to the earliest.
    sym->SetDependencies(new symlist{dependency, sym->dependencies});
    return true;
}

bool ZCalcNodeHelper::RemoveSymbolDependency(symbol* sym, symbol* dependency)
{
    if (!sym || sym == dependency)
        return false;
    // Nothing to remove counts as success, whereas a list that lacks the dependency gives false at
    // the end.
    if (!sym->dependencies)
        return true;
    symlist* head = sym->dependencies;
    // Walks over the links instead of the cells, so removing the first cell works like removing
    // any other. Removing a from a, b changes the local head to b, which is why the head is handed
    // back to the symbol afterwards.
    for (symlist** link = &head; *link; link = &(*link)->next)
    {
        if ((*link)->sym == dependency)
        {
            symlist* cell = *link;
            *link = cell->next;
            delete cell;
            sym->SetDependencies(head);
            return true;
        }
    }
    return false;
}

bool ZCalcNodeHelper::GetModelRangeParameters(const ASTNode* range, double& lower, double& upper, int& count)
{
    double third = 0.0;
    if (!GetModelRangeParameters(range, lower, upper, third))
        return false;
    // Cuts toward zero, so 4.9 becomes 4. The type of the last argument selects between this
    // overload and the one for a step.
    count = int(std::trunc(third));
    return true;
}

bool ZCalcNodeHelper::GetModelRangeParameters(const ASTNode* range, double& lower, double& upper,
                                              double& step)
{
    if (!range || range->type != ModelRange)
        return false;
    const ASTNode* bounds = range->left.node;
    lower = bounds ? RecEvaluateNode(bounds->left.node) : 0.0;
    upper = bounds ? RecEvaluateNode(bounds->right.node) : 0.0;
    // The value alone does not tell a step from a point count; the caller has to know which one
    // the range holds. An open range gives 0.
    step = range->right.node ? RecEvaluateNode(range->right.node) : 0.0;
    return true;
}

double ZCalcNodeHelper::RecEvaluateNode(const ASTNode* node)
{
    if (!node)
        return 0.0;
    // A stored result is used first, which makes any evaluated node type readable here.
    if (node->state == Evaluated)
        return node->value;
    // Without a stored result only signs, brackets, numbers, infinities and references are worked
    // out. An unevaluated 2 + 3 gives 0, which the caller cannot tell from a real zero.
    switch (node->type)
    {
    case UnaryPlus:
    case Parentheses:
        return RecEvaluateNode(node->left.node);
    case Negate:
        return -RecEvaluateNode(node->left.node);
    case InfinityLiteral:
        // The byte in the left link carries the sign: 255 stands for minus, any other value gives
        // positive infinity.
        return node->left.u8 == 255 ? -ZDoubleHelper::Infinity : ZDoubleHelper::Infinity;
    case NumberLiteral:
        return node->left.number;
    case Reference:
        return node->left.sym ? node->left.sym->value : 0.0;
    default:
        return 0.0;
    }
}

bool ZCalcNodeHelper::GetNumberFormatterHint(ASTNode* root, ZNumberFormatter& formatter, bool decimalComma,
                                             const ZData::IRepository* repository)
{
    if (!root)
        return false;
    // Works on a copy, so the caller's formatter is unchanged when the tree gives no hint.
    ZNumberFormatter adjusted = formatter;
    HintWalk walk{repository, adjusted, decimalComma ? QStringLiteral(",") : QStringLiteral(".")};
    walk.Walk(root);
    if (!walk.found)
        return false;
    // A result that came out whole needs no additional decimals: 6 / 3 keeps the precision found,
    // while 1 / 3 is raised to at least 3.
    const bool integral =
        root->state == Evaluated && ZDoubleHelper::IsInteger(root->value, 2.220446049250313e-16);
    if (walk.needsDecimals && !integral && adjusted.GetFixedPrecision() < 3)
        adjusted.SetFixedPrecision(3);
    formatter = adjusted;
    return true;
}

bool ZCalcNodeHelper::DetermineNodeSpacing(ASTNode* root, const char* text,
                                           const QMap<symbol*, QString>& aliases)
{
    if (!root || !text)
        return false;
    // Kept in a named variable because the scan holds only a reference to it. When the scan
    // returns false, nodes passed before the failure may already have new spacing.
    const QString typed = QString::fromUtf8(text);
    return SpacingScan(typed, aliases).Node(root);
}

void ZCalcNodeHelper::DumpCalcNode(const ASTNode* root)
{
    DumpNode(root, 0, "");
}

void ZCalcNodeHelper::DumpNode(const ASTNode* node, int depth, const char* side)
{
    // The empty text padded to twice the depth makes the indentation: a node at depth 3 starts
    // after six blanks.
    LogString(-1, "%*s%s", depth * 2, "", side);
    if (!node)
    {
        LogString(-1, "NULL\n");
        return;
    }
    // Handled ahead of the switch because these types have child nodes in both links; in several
    // cases below, a link holds a number, a symbol or text.
    if (IsBinaryOperation(node->type) || node->type == ArgumentList)
    {
        LogString(-1, "binop %d (%s)\n", int(node->type), OperatorText(node->type));
        DumpNode(node->left.node, depth + 1, "L ");
        DumpNode(node->right.node, depth + 1, "R ");
        return;
    }
    switch (node->type)
    {
    case NumberLiteral:
        LogString(-1, "number %12.8g\n", double(node->left.number));
        return;
    case DegreesLiteral:
        LogString(-1, "number %4.4g degrees\n", double(node->left.number));
        return;
    case Reference:
        if (!node->left.sym)
            LogString(-1, "bad meas. ref %s\n", node->right.text ? node->right.text : "");
        else if (IsDataColumn(node->left.sym))
            LogString(-1, "meas. ref %s\n", node->left.sym->name ? node->left.sym->name : "");
        else
            LogString(-1, "ref %s\n", node->left.sym->name ? node->left.sym->name : "");
        return;
    case AbsoluteValue:
    case UnaryPlus:
    case Negate:
    case Parentheses:
        LogString(-1, "unop %d\n", int(node->type));
        DumpNode(node->left.node, depth + 1, "L ");
        return;
    case FunctionCall:
    case UserFunctionCall:
        LogString(-1, "function %d\n", node->left.sym ? int(node->left.sym->functionType) : 0);
        DumpNode(node->right.node, depth + 1, "L ");
        return;
    case Assignment:
        LogString(-1, "==> %s\n", node->left.sym && node->left.sym->name ? node->left.sym->name : "");
        DumpNode(node->right.node, depth + 1, "");
        return;
    case ExpressionText:
        LogString(-1, "Expression String: %s\n", node->left.text ? node->left.text : "");
        return;
    case BadAssignment:
        LogString(-1, "Bad Assignment %s = \n",
                  node->left.sym && node->left.sym->name ? node->left.sym->name : "");
        DumpNode(node->right.node, depth + 1, "L ");
        return;
    case InfinityLiteral:
        LogString(-1, "infinity: %s\n", node->right.text ? node->right.text : "inf");
        return;
    case EmptyParameter:
        LogString(-1, "<emptyParam>");
        return;
    default:
        // Types without a case are shown by number only, and the dump does not descend into them.
        LogString(-1, "bad nodeType %d\n", int(node->type));
        return;
    }
}

void ZCalcNodeHelper::DiagramCalcNode(IDiagramScene* scene, const ASTNode* root)
{
    // The root is drawn at depth 0 and has no parent item.
    if (scene && root)
        DrawDiagramNode(scene, root, 0, nullptr);
}

void ZCalcNodeHelper::DrawDiagramNode(IDiagramScene* scene, const ASTNode* node, int depth,
                                      IDiagramItem* parent)
{
    if (!node)
        return;
    QString label;
    switch (node->type)
    {
    case NumberLiteral:
    case DegreesLiteral:
        // The typed text is preferred, so the diagram shows a literal as it was entered; the
        // number is formatted only when there is no text.
        label = node->right.text ? QString::fromUtf8(node->right.text)
                                 : QString::number(node->left.number, 'g', 6);
        break;
    case InfinityLiteral:
        label = node->left.u8 == 255 ? QStringLiteral("-inf")
                                     : (node->left.u8 == 1 ? QStringLiteral("+inf") : QStringLiteral("inf"));
        break;
    case UnaryPlus:
        label = QStringLiteral("+");
        break;
    case Negate:
        label = QStringLiteral("-");
        break;
    case Parentheses:
        label = QStringLiteral("()");
        break;
    case Reference:
        label =
            node->left.sym ? QString::fromUtf8(node->left.sym->name) : QString::fromUtf8(node->right.text);
        break;
    case FunctionCall:
    case UserFunctionCall:
        label = node->left.sym ? QString::fromUtf8(node->left.sym->name) : QString();
        break;
    case TransformedCall:
    {
        const ZCalcTransformedCall* holder = node->left.transform;
        // The source ID is shown only once the transform has one.
        label = holder && !holder->GetDataSourceID().IsNull()
                    ? QStringLiteral("Xform, DSID=") + holder->GetDataSourceID().ToString()
                    : QStringLiteral("Xform");
        break;
    }
    case Assignment:
        label =
            (node->left.sym ? QString::fromUtf8(node->left.sym->name) : QString()) + QStringLiteral(" = ");
        break;
    case EmptyParameter:
        label = QStringLiteral("empty");
        break;
    case DataSetGroup:
        label = QStringLiteral("DataSet");
        break;
    default:
        label = QString::fromLatin1(OperatorText(node->type));
        break;
    }
    IDiagramItem* item = scene->CreateItem(depth, int(node->type), label, parent);
    // The scene may return no item; the colour is then skipped and the children are drawn without
    // a parent.
    if (item)
    {
        // Any state not named here keeps the item's default colour.
        if (node->state == Evaluated)
            item->SetColor(EvaluatedMark);
        else if (node->state == WaitingForSymbol || node->state == ReadsDataColumn)
            item->SetColor(PendingMark);
        else if (node->state == EvaluationError)
            item->SetColor(ErrorMark);
    }
    // Both links of this type hold plain numbers, so they are drawn as two leaves, and the return
    // keeps the child walk below away from them.
    if (node->type == DataSetGroup)
    {
        scene->CreateItem(depth + 1, int(node->type), QStringLiteral("Type %1").arg(node->left.u32), item);
        // arg() fills the lowest-numbered marker present, so a lone %2 takes the number.
        scene->CreateItem(depth + 1, int(node->type), QStringLiteral("Number %2").arg(node->right.u32), item);
        return;
    }
    ZCalcNodeVisitor::ForEachChild(node, [scene, depth, item](const ASTNode* child)
                                   { DrawDiagramNode(scene, child, depth + 1, item); });
}

void ZCalcNodeHelper::SetLogLineNumber(int line)
{
    // Relaxed order is enough, as no other data is published along with the number.
    sLogLine.store(line, std::memory_order_relaxed);
}

// Writes to stderr at every level. Only a level above 0 adds the line number and the error mark,
// so the tree dump passes -1 to put several pieces on one line. The arguments must match the
// printf format.
bool ZCalcNodeHelper::LogString(int level, const char* format, ...)
{
    if (level > 0)
        std::fprintf(stderr, "%d: error: ", sLogLine.load(std::memory_order_relaxed));
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    return true;
}
