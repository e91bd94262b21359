/*
 * Splits an equation into tokens and builds a tree in which operators and functions hold their
 * operands as children. Parse cuts the text, and AddToken gives each piece its kind and
 * precedence, sometimes correcting the token before it. BuildTree then walks the tokens through
 * the shared mPosition, recursing at each opening bracket, and InfixToTree reduces each
 * bracket-free run to one node. The tree only points at nodes owned by mTokens, so it lives as
 * long as the parser.
 */
#include "EquationParser.h"
#include <QDebug>

namespace
{
const QString kDelimiters = QStringLiteral("(),;=+-*/^%");
// Bracket nesting beyond this is refused: the builder recurses once per level.
constexpr int kMaxDepth = 256;

// The exponent letter belongs to the number, so "2e3" is one token, while "2x" splits into "2" and
// "x".
bool ContinuesNumber(QChar c)
{
    return c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E');
}

bool IsText(const EquationParserNode* node, const char* text)
{
    return node->text == QLatin1String(text);
}
} // namespace

EquationParser::~EquationParser()
{
    // The tokens include the nodes of the tree, so deleting through the tree as well would free
    // them twice.
    for (EquationParserNode* node : mTokens)
        delete node;
}

bool EquationParser::Parse(const QString& equation)
{
    QString token;
    bool inNumber = false;
    bool afterExponent = false;
    auto endToken = [&]()
    {
        if (!token.isEmpty())
            AddToken(token);
        token.clear();
        inNumber = false;
    };

    for (const QChar c : equation)
    {
        const bool sign = c == QLatin1Char('+') || c == QLatin1Char('-');
        // Keeps the minus of "1e-3" inside the number. In "e-3" the "e" starts a name, so the
        // minus there is an operator.
        const bool exponentSign = sign && afterExponent;
        const bool delimiter = kDelimiters.contains(c) && !exponentSign;
        if (c == QLatin1Char(' ') || delimiter)
        {
            endToken();
            if (delimiter)
                AddToken(QString(c));
            continue;
        }
        if (inNumber && !ContinuesNumber(c) && !exponentSign)
            endToken();
        // Taken before this character counts, so an exponent letter is recognised only after a
        // number has begun. A digit starts a number only at the front of a token: "x2e-3" is the
        // name x2e, a minus and 3.
        const bool wasInNumber = inNumber;
        if (token.isEmpty() && c.isDigit())
            inNumber = true;
        token.append(c);
        afterExponent = wasInNumber && (c == QLatin1Char('e') || c == QLatin1Char('E'));
    }
    if (!token.isEmpty())
        AddToken(token);
    return BuildTree();
}

bool EquationParser::AddToken(const QString& text)
{
    auto* node = new EquationParserNode;
    node->text = text;
    if (text == QLatin1String("+") || text == QLatin1String("-"))
        node->precedence = 1;
    else if (text == QLatin1String("*") || text == QLatin1String("/") || text == QLatin1String("%"))
        node->precedence = 2;
    else if (text == QLatin1String("^"))
        node->precedence = 3;
    else if (text == QLatin1String("!"))
        node->precedence = 4;

    // Only operators were given a precedence, so a value above zero identifies them.
    if (node->precedence > 0)
    {
        node->kind = EquationParserNode::kOperator;
    }
    else if (text == QLatin1String("("))
    {
        node->kind = EquationParserNode::kPunctuation;
        // A name turns out to be a function only when its bracket follows, so the earlier token is
        // changed here. A bracket after an operator stays plain grouping.
        if (!mTokens.empty() && mTokens.back()->kind == EquationParserNode::kVariable)
            mTokens.back()->kind = EquationParserNode::kFunction;
    }
    else if (text == QLatin1String(")") || text == QLatin1String(","))
    {
        node->kind = EquationParserNode::kPunctuation;
    }
    else
    {
        const QChar first = text.at(0);
        node->kind = first == QLatin1Char('.') || first.isDigit() ? EquationParserNode::kNumber
                                                                  : EquationParserNode::kVariable;
    }

    if (node->kind == EquationParserNode::kNumber && !mTokens.empty() && IsText(mTokens.back(), "-"))
    {
        const size_t n = mTokens.size();
        const EquationParserNode* before = n >= 2 ? mTokens[n - 2] : nullptr;
        // The minus is a sign when nothing that could be a left operand stands before it. In
        // "2*-3" it follows "*" and joins the number as "-3"; in "2-3" and "(2)-3" it stays an
        // operator.
        const bool unary = !before || (before->kind != EquationParserNode::kVariable &&
                                       before->kind != EquationParserNode::kNumber && !IsText(before, ")"));
        if (unary)
        {
            // Once out of mTokens the node would no longer be reached by the destructor, so it is
            // freed here.
            delete mTokens.back();
            mTokens.pop_back();
            node->text.prepend(QLatin1Char('-'));
        }
    }
    mTokens.push_back(node);
    return true;
}

bool EquationParser::BuildTree()
{
    // "y=a+b" stores y as the result name and starts building at token 2; without "=" in second
    // place the name is empty and building starts at 0.
    if (mTokens.size() >= 2 && IsText(mTokens[1], "="))
    {
        mResultName = mTokens[0]->text;
        mPosition = 2;
    }
    else
    {
        mResultName.clear();
        mPosition = 0;
    }
    mDepth = 0;
    mRoot = nullptr;
    return BuildTree(&mRoot);
}

// Handles one bracket level. A target already pointing at a function collects each comma-separated
// part as a child; one pointing at null receives the finished subtree. It returns after the
// matching ")", with mPosition just past it, so the caller goes on from there.
bool EquationParser::BuildTree(EquationParserNode** target)
{
    // Lowers the depth again on each way out, including the failing returns.
    struct DepthGuard
    {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard{mDepth};
    // The outermost call counts as level 1, so 255 nested brackets fit and one more is refused.
    if (mDepth > kMaxDepth)
    {
        qDebug().noquote() << QStringLiteral("Failed to build tree: brackets nested too deep");
        return false;
    }

    // A subtree closes a function's argument or becomes the target.
    auto place = [target](EquationParserNode* subtree)
    {
        if (*target)
            (*target)->children.push_back(subtree);
        else
            *target = subtree;
    };

    std::vector<EquationParserNode*> sequence;
    while (mPosition < static_cast<int>(mTokens.size()))
    {
        EquationParserNode* node = mTokens[mPosition++];
        if (node->kind == EquationParserNode::kPunctuation && IsText(node, "("))
        {
            bool built = false;
            if (!sequence.empty() && sequence.back()->kind == EquationParserNode::kFunction)
            {
                EquationParserNode* function = sequence.back();
                // The function node is already in the sequence and only gains children here, so
                // nothing is pushed afterwards, unlike the grouping case below.
                built = BuildTree(&function);
            }
            else
            {
                EquationParserNode* subtree = nullptr;
                built = BuildTree(&subtree);
                if (built)
                    sequence.push_back(subtree);
            }
            if (!built)
            {
                qDebug().noquote() << QStringLiteral("Failed to build tree");
                return false;
            }
        }
        else if (node->kind == EquationParserNode::kPunctuation && (IsText(node, ")") || IsText(node, ",")))
        {
            // Reduces the run since the bracket or the last comma. In "max(a,b+1)" the comma
            // yields a and the bracket yields b+1, two children. An empty run fails, so "f()" is
            // refused.
            EquationParserNode* subtree = InfixToTree(sequence);
            if (!subtree)
            {
                qDebug().noquote() << QStringLiteral("Failed to build tree:1");
                return false;
            }
            place(subtree);
            if (IsText(node, ")"))
                return true;
            sequence.clear();
        }
        else
        {
            sequence.push_back(node);
        }
    }

    // The tokens have run out, which ends the outermost level and also any bracket left open:
    // "(a+b" builds like "(a+b)".
    EquationParserNode* subtree = InfixToTree(sequence);
    if (!subtree)
    {
        qDebug().noquote() << QStringLiteral("Failed to build tree:2");
        return false;
    }
    // Without its ")", a function still takes its last argument.
    if (*target && (*target)->kind == EquationParserNode::kFunction)
        (*target)->children.push_back(subtree);
    else
        *target = subtree;
    return true;
}

// Uses one stack for operators and one for operands. For "a+b*c" both operators wait until the
// end, then "*" takes b and c, and "+" takes a and that product. Returns null when the run does
// not reduce to a single node.
EquationParserNode* EquationParser::InfixToTree(const std::vector<EquationParserNode*>& sequence)
{
    std::vector<EquationParserNode*> operators;
    std::vector<EquationParserNode*> operands;
    bool ok = true;
    auto apply = [&]()
    {
        EquationParserNode* op = operators.back();
        operators.pop_back();
        // Something like "a+" lands here. The operator is already popped, so the loops calling
        // apply still come to an end.
        if (operands.size() < 2)
        {
            ok = false;
            return;
        }
        // The right operand was pushed last and comes off first; swapping the two would reverse
        // subtraction and division.
        EquationParserNode* right = operands.back();
        operands.pop_back();
        EquationParserNode* left = operands.back();
        operands.pop_back();
        op->children = {left, right};
        operands.push_back(op);
    };

    for (EquationParserNode* node : sequence)
    {
        // An operator that already has children is a finished bracket, such as the "+" in
        // "(a+b)*c", and counts as an operand.
        if (node->kind == EquationParserNode::kOperator && node->children.empty())
        {
            // Stronger operators still waiting are applied first, so in "a*b+c" the product is
            // formed before "+" is pushed.
            while (!operators.empty() && operators.back()->precedence > node->precedence)
                apply();
            operators.push_back(node);
        }
        else
        {
            operands.push_back(node);
        }
    }
    while (!operators.empty())
        apply();

    // An empty run leaves no operand, and two values without an operator, as in "2 x", leave two;
    // both are refused.
    if (!ok || operands.size() != 1)
    {
        qDebug().noquote() << QStringLiteral("Failed to build tree from infix");
        return nullptr;
    }
    return operands.front();
}
