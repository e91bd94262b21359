/*
 * Turns an expression tree back into formula text by recursive descent. Write picks the order of
 * pieces from the node's type and weaves in the spacing stored on the node, whose indexes mean
 * different places for different types. Children mostly go through Operands and Operand, which may
 * add parentheses and then return to Write, while Branch and Statements handle conditionals and
 * statement lists with their braces and semicolons.
 */
#include "ZCalcTextLayout.h"
#include "ASTNode.h"
#include "ZCalcNodeVisitor.h"
#include "ZCalcParserLib.h"
#include "ZCalcTransformedCall.h"
#include "symbol.h"
#include "symlist.h"
#include <cstdint>

using namespace ZCalcParserLib;

void ZCalcTextLayout::Write(ASTNode* node)
{
    if (!node)
        return;
    // The style begun here is ended after the switch, so a case must leave by break, not by
    // return.
    Style style = BeginStyle(node);
    const auto* spacing = node->spacing;
    switch (node->type)
    {
    case NumberLiteral:
    case DegreesLiteral:
    case InfinityLiteral:
        Spacing(spacing[0]);
        Number(node);
        break;
    case Reference:
        Spacing(spacing[0]);
        ReferenceName(node, style);
        break;
    case Parentheses:
        Spacing(spacing[0]);
        Put(OpenParenthesis);
        Operands(node);
        Spacing(spacing[1]);
        Put(CloseParenthesis);
        break;
    case FunctionCall:
    case UserFunctionCall:
    case TransformedCall:
        // WritesCall may write the whole call in a form of its own; true means nothing is left to
        // do here except end the style.
        if (WritesCall(node, style))
            break;
        Spacing(spacing[0]);
        Name(CallName(node));
        Spacing(spacing[1]);
        EndCallStyle(node, style);
        Mark();
        Put(OpenParenthesis);
        // No separator is passed, because those between arguments are written by the ArgumentList
        // node below the call.
        Operands(node);
        Spacing(spacing[2]);
        Mark();
        Put(CloseParenthesis);
        break;
    case UserFunctionDeclaration:
        Put(OpenBrace);
        Spacing(spacing[0]);
        Name(CallName(node));
        Mark();
        Put(OpenParenthesis);
        Parameters(node->left.sym);
        Mark();
        Put(CloseParenthesis);
        Spacing(spacing[1]);
        Put(CloseBrace);
        Spacing(spacing[2]);
        Put(Equals);
        // The body goes to Statements rather than Operands, so that a statement list gets its
        // braces and a single statement its semicolon. A function f of x with the plain body b and
        // no spacing reads {f(x)}=b;
        ZCalcNodeVisitor::ForEachChild(node, [this, spacing](ASTNode* body)
                                       { Statements(body, true, spacing[3]); });
        break;
    case ArgumentList:
    {
        // Found out before anything is written, since each separator is told whether any argument
        // is an EmptyParameter, even one that comes later.
        bool flagged = false;
        ZCalcNodeVisitor::ForEachChild(
            node, [&flagged](const ASTNode* argument)
            { flagged = flagged || (argument && argument->type == EmptyParameter); });
        Operands(node,
                 [this, spacing, flagged]
                 {
                     Spacing(spacing[0]);
                     ArgumentSeparator(flagged);
                 });
        break;
    }
    case Assignment:
    case BadAssignment:
        AssignmentTarget(node);
        Spacing(spacing[1]);
        DirectionMark();
        Put(Equals);
        Operands(node);
        break;
    case ExpressionText:
        Spacing(spacing[0]);
        UnparsedText(node);
        break;
    case ModelRange:
        Spacing(spacing[0]);
        Put(OpenRange);
        Operands(node,
                 [this, spacing]
                 {
                     Spacing(spacing[1]);
                     Put(Semicolon);
                 });
        // A range without a third part is open over the reals.
        if (!node->right.node)
            Put(AllReals);
        Spacing(spacing[2]);
        Put(CloseRange);
        break;
    case RangeBounds:
        Operands(node, [this] { Put(RangeDots); });
        break;
    case IfThen:
    case IfThenElse:
    case ThenElse:
        if (WritesBranches())
            Branch(node);
        else
            Unwritten(node);
        break;
    default:
        if (IsUnaryOperation(node->type) || IsBinaryOperation(node->type))
        {
            OpenOperation(node);
            // Operator runs only between two operands. A node with a single child never reaches
            // it, so its sign has to come from OpenOperation or CloseOperation.
            Operands(node, [this, node] { Operator(node); });
            CloseOperation(node);
        }
        else
        {
            Unwritten(node);
        }
        break;
    }
    EndStyle(style);
}

QString ZCalcTextLayout::PieceText(Piece piece) const
{
    // In the order of the pieces.
    static const QString kTyped[] = {QStringLiteral("("),     QStringLiteral(")"),   QStringLiteral("{"),
                                     QStringLiteral("}"),     QStringLiteral("{"),   QStringLiteral("}"),
                                     QStringLiteral(";"),     QStringLiteral("="),   QStringLiteral(" .. "),
                                     QString(QChar(0x211D)),  QStringLiteral("if "), QStringLiteral("then "),
                                     QStringLiteral("else "), QStringLiteral(" ")};
    // Piece values index the table directly, which makes Separator 14, the first value without a
    // fixed text. A missing text stops the build here, but two texts in swapped order would go
    // unnoticed.
    static_assert(sizeof kTyped / sizeof kTyped[0] == Separator, "one text for each typed piece");
    return piece == Separator ? QString(mSeparator) : kTyped[piece];
}

void ZCalcTextLayout::Operand(ASTNode* parent, ASTNode* operand)
{
    if (!operand)
        return;
    // These parentheses are not in the tree; Encloses asks for them from the parent and operand
    // together. A Parentheses node writes its own pair in Write.
    const bool enclosed = Encloses(parent, operand);
    if (enclosed)
        Put(OpenParenthesis);
    Write(operand);
    if (enclosed)
        Put(CloseParenthesis);
}

bool ZCalcTextLayout::StandsAlone(const ASTNode* operand)
{
    return IsConstantOrRef(operand->type) || operand->type == Parentheses;
}

bool ZCalcTextLayout::SplitBySign(const ASTNode* operand)
{
    // The null test must come first, as StandsAlone reads the operand's type.
    return operand && !StandsAlone(operand) && !IsFactorOperation(operand->type);
}

// between runs ahead of each visited child but the first, so three children give two calls and a
// single child none.
template <class Between> void ZCalcTextLayout::Operands(ASTNode* node, Between&& between)
{
    bool first = true;
    ZCalcNodeVisitor::ForEachChild(node,
                                   [this, node, &between, &first](ASTNode* child)
                                   {
                                       if (!first)
                                           between();
                                       first = false;
                                       Operand(node, child);
                                   });
}

void ZCalcTextLayout::Operands(ASTNode* node)
{
    Operands(node, [] {});
}

void ZCalcTextLayout::Branch(ASTNode* node)
{
    const auto* spacing = node->spacing;
    Spacing(spacing[0]);
    switch (node->type)
    {
    // The condition is passed straight to Write, so no parentheses are added around it here.
    case IfThen:
        Put(IfWord);
        Write(node->left.node);
        Spacing(spacing[1]);
        Put(ThenWord);
        Statements(node->right.node, true, spacing[2]);
        break;
    case IfThenElse:
        Put(IfWord);
        // The second operand is normally a ThenElse node, which comes back to this method through
        // Write and adds its own words. With no stored spacing, condition c and branches a and b
        // read: if c then a; else b;
        Operands(node, [this] { Put(Blank); });
        break;
    default:
        Put(ThenWord);
        Statements(node->left.node, true, spacing[1]);
        Put(Blank);
        Spacing(spacing[2]);
        Put(ElseWord);
        Statements(node->right.node, true, spacing[3]);
        break;
    }
}

// Braces only around the outer list; finalSpacing: the blanks typed before the closing ";" of a single
// statement.
void ZCalcTextLayout::Statements(ASTNode* node, bool braces, int finalSpacing)
{
    if (!node)
        return;
    if (node->type != StatementList)
    {
        Write(node);
        // A conditional gets no semicolon of its own, because the statements in its branches
        // already end with theirs.
        if (node->type != IfThen && node->type != IfThenElse)
        {
            Spacing(finalSpacing);
            Put(Semicolon);
        }
        return;
    }
    if (braces)
    {
        Spacing(node->spacing[0]);
        Put(OpenBrace);
    }
    Write(node->left.node);
    Spacing(node->spacing[1]);
    Put(Semicolon);
    // The right side holds the rest of the list, and turning braces off keeps the nested lists
    // inside the outer pair. A list of a and a nested list of b and c is written {a;b;c;} when no
    // spacing is stored.
    Statements(node->right.node, false, 0);
    if (braces)
    {
        Spacing(node->spacing[2]);
        Put(CloseBrace);
    }
}

void ZCalcTextLayout::Parameters(const symbol* function)
{
    // The parameter names come from the function symbol's dependency list; without a symbol or a
    // list, the parentheses stay empty.
    const symlist* first = function ? function->dependencies : nullptr;
    for (const symlist* cell = first; cell; cell = cell->next)
    {
        if (cell != first)
            Put(Separator);
        Parameter(cell->sym);
    }
}

QString ZCalcTextLayout::CallName(const ASTNode* node)
{
    // The type must be tested first, since it decides whether left is read as a transform or as a
    // symbol. A missing one gives an empty name, and the symbol's bytes are read as UTF-8.
    if (node->type == TransformedCall)
        return node->left.transform ? node->left.transform->GetFunctionName() : QString();
    return node->left.sym && node->left.sym->name ? QString::fromUtf8(node->left.sym->name) : QString();
}
