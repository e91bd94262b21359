#pragma once
#include "ASTNode.h"
#include "ZCalcParserLib.h"
#include <cstdint>
#include <type_traits>

// The one walk of an expression tree. Which links of a node hold its children is known here alone, by node
// kind; a walk asks here instead of spelling the tree out again. Children come left before right, the
// order in which the text reads them, and an empty child link is still a child link.
//
// A walk is a pair of calls, as a visitor has them: visit(node) before the node's children, answering
// whether to go below it, and endVisit(node) after them. Everything is inline and allocates nothing, so
// that hot walks (the row program's compiler) cost what a hand-written recursion costs. Node is ASTNode or
// const ASTNode; a const walk hands out const children.
class ZCalcNodeVisitor
{
public:
    static constexpr bool LeftIsChild(ZCalcParserLib::NodeType type) { return LinksOf(type) & LeftLink; }
    // A reference's right link is not counted here: see the node form.
    static constexpr bool RightIsChild(ZCalcParserLib::NodeType type) { return LinksOf(type) & RightLink; }
    static bool LeftIsChild(const ASTNode* node) { return node && LeftIsChild(node->type); }
    // A reference bound to its symbol has its unit qualifier (or none) there; unbound, its typed text.
    static bool RightIsChild(const ASTNode* node)
    {
        return node &&
               (RightIsChild(node->type) || (node->type == ZCalcParserLib::Reference && node->left.sym));
    }

    // f(child) for each child link of the node.
    template <class Node, class F> static void ForEachChild(Node* node, F&& f)
    {
        using Child = std::conditional_t<std::is_const_v<Node>, const ASTNode*, ASTNode*>;
        if (LeftIsChild(node))
            f(static_cast<Child>(node->left.node));
        if (RightIsChild(node))
            f(static_cast<Child>(node->right.node));
    }

    // Each child link takes what f(child) answers, through the node's setters.
    template <class F> static void ReplaceEachChild(ASTNode* node, F&& f)
    {
        if (LeftIsChild(node))
            node->SetLeft(ASTNodeLink::Node(f(static_cast<ASTNode*>(node->left.node))));
        if (RightIsChild(node))
            node->SetRight(ASTNodeLink::Node(f(static_cast<ASTNode*>(node->right.node))));
    }

    template <class Node, class Visit, class EndVisit>
    static void Walk(Node* node, Visit&& visit, EndVisit&& endVisit)
    {
        if (!node)
            return;
        if (visit(node))
            ForEachChild(node, [&visit, &endVisit](Node* child) { Walk(child, visit, endVisit); });
        endVisit(node);
    }

    template <class Node, class Visit> static void Walk(Node* node, Visit&& visit)
    {
        Walk(node, visit, [](Node*) {});
    }

private:
    enum Links : uint8_t
    {
        NoLinks = 0,
        LeftLink = 1,
        RightLink = 2,
        BothLinks = LeftLink | RightLink
    };

    static constexpr Links LinksOf(ZCalcParserLib::NodeType type)
    {
        using namespace ZCalcParserLib;
        switch (type)
        {
        case AbsoluteValue:
        case UnaryPlus:
        case Negate:
        case Parentheses:
            return LeftLink;
        case UnitQualifier:
        case FunctionCall:
        case UserFunctionCall:
        case UserFunctionDeclaration:
        case TransformedCall:
        case Assignment:
        case BadAssignment:
            return RightLink;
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
        case ArgumentList:
        case StatementList:
        case ModelRange:
        case RangeBounds:
        case IfThen:
        case IfThenElse:
        case ThenElse:
            return BothLinks;
        default:
            // Literals, references, texts, run groups, empty parameters and unknown kinds.
            return NoLinks;
        }
    }
};
