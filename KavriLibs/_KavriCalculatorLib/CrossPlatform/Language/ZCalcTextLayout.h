#pragma once
#include <QChar>
#include <QString>

struct ASTNode;
struct symbol;

// How an expression tree reads as text: for each node kind the order of its pieces and children, the
// blanks typed before the pieces and where a node in error is marked. The infix writer and the MathML
// writer both walk a tree by this one layout; a writer renders the pieces, chooses which operands it
// fences and may take over a node it shows in a form of its own.
class ZCalcTextLayout
{
public:
    virtual ~ZCalcTextLayout() = default;
    ZCalcTextLayout(const ZCalcTextLayout&) = delete;
    ZCalcTextLayout& operator=(const ZCalcTextLayout&) = delete;

    // The node and everything below it; nothing without a node.
    void Write(ASTNode* node);

protected:
    // Pieces that every writer has; PieceText gives their typed form unless a writer renders them otherwise.
    enum Piece : int
    {
        OpenParenthesis,
        CloseParenthesis,
        OpenBrace,
        CloseBrace,
        OpenRange,
        CloseRange,
        Semicolon,
        Equals,
        RangeDots,
        AllReals,
        IfWord,
        ThenWord,
        ElseWord,
        Blank,
        // Between the parameters of a declared function.
        Separator
    };
    // The mark of one node: whether the writer opened a style at its start, and whether one was open around
    // it, which its end gives back.
    struct Style
    {
        bool open = false;
        bool outerOpen = false;
    };

    // separator: the argument separator of the expression's language setting.
    explicit ZCalcTextLayout(QChar separator) : mSeparator(separator) {}

    virtual void Append(const QString& text) = 0;
    void Put(Piece piece) { Append(PieceText(piece)); }
    virtual QString PieceText(Piece piece) const;

    virtual Style BeginStyle(const ASTNode* node) = 0;
    virtual void EndStyle(Style& style) = 0;
    // After a call's name, where the writer leaves the arguments unmarked.
    virtual void EndCallStyle(const ASTNode* call, Style& style) = 0;

    // The blanks typed before a piece, and the direction marks that keep a right-to-left text in order.
    virtual void Spacing(int) {}
    virtual void Mark() {}
    virtual void DirectionMark() {}

    virtual void Number(const ASTNode* literal) = 0;
    virtual void ReferenceName(ASTNode* reference, const Style& style) = 0;
    // The name of a call or of a declared function; empty without one.
    virtual void Name(const QString& name) = 0;
    virtual void Parameter(const symbol* parameter) = 0;
    virtual void AssignmentTarget(ASTNode* assignment) = 0;
    // flagged: an empty parameter stands on one side.
    virtual void ArgumentSeparator(bool flagged) = 0;
    virtual void UnparsedText(const ASTNode* text) = 0;

    // An operation's pieces before, between and after its operands.
    virtual void OpenOperation(ASTNode* operation) = 0;
    virtual void Operator(ASTNode* operation) = 0;
    virtual void CloseOperation(ASTNode* operation) = 0;
    virtual bool Encloses(const ASTNode* parent, const ASTNode* operand) const = 0;
    // One child, in parentheses where the writer encloses it.
    virtual void Operand(ASTNode* parent, ASTNode* operand);

    // A call the writer shows in a form of its own, ending the style itself; false leaves it to the layout.
    virtual bool WritesCall(ASTNode*, Style&) { return false; }
    virtual bool WritesBranches() const { return true; }
    // A node the writer has no form for, inside its style.
    virtual void Unwritten(const ASTNode*) {}

    // An operand that reads whole without parentheses anywhere: a literal, a reference or a typed
    // parenthesis.
    static bool StandsAlone(const ASTNode* operand);
    // An operand that a sign in front would seem to split: it stands not alone and is no product.
    static bool SplitBySign(const ASTNode* operand);

private:
    template <class Between> void Operands(ASTNode* node, Between&& between);
    void Operands(ASTNode* node);
    void Branch(ASTNode* node);
    void Statements(ASTNode* node, bool braces, int finalSpacing);
    void Parameters(const symbol* function);
    static QString CallName(const ASTNode* node);

    QChar mSeparator;
};
