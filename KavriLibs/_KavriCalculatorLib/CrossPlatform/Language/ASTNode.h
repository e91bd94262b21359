#pragma once
#include "ZCalcParserLib.h"
#include "ZCalcTreeField.h"
#include "ZCalcTreeRevision.h"
#include <cstdint>
#include <cstring>

struct ASTNode;
struct symbol;
class ZCalcTransformedCall;

// One link of a node: a child or a payload, depending on the node type. Read anywhere; a node's links are
// set only through the node's setters, with a link made here.
union ASTNodeLink
{
    ZCalcTreeField<ASTNode*> node;
    ZCalcTreeField<symbol*> sym;
    ZCalcTreeField<char*> text;
    ZCalcTreeField<ZCalcTransformedCall*> transform;
    ZCalcTreeField<double> number;
    ZCalcTreeField<uint32_t> u32;
    ZCalcTreeField<int32_t> i32;
    ZCalcTreeField<uint8_t> u8;

    ASTNodeLink() = default;
    ASTNodeLink(const ASTNodeLink&) = default;

    static ASTNodeLink Node(ASTNode* to) { return Make(&ASTNodeLink::node, to); }
    static ASTNodeLink Sym(symbol* to) { return Make(&ASTNodeLink::sym, to); }
    static ASTNodeLink Text(char* to) { return Make(&ASTNodeLink::text, to); }
    static ASTNodeLink Transform(ZCalcTransformedCall* to) { return Make(&ASTNodeLink::transform, to); }
    static ASTNodeLink Number(double to) { return Make(&ASTNodeLink::number, to); }
    static ASTNodeLink U32(uint32_t to) { return Make(&ASTNodeLink::u32, to); }
    static ASTNodeLink I32(int32_t to) { return Make(&ASTNodeLink::i32, to); }
    static ASTNodeLink U8(uint8_t to) { return Make(&ASTNodeLink::u8, to); }

private:
    friend struct ASTNode;

    ASTNodeLink& operator=(const ASTNodeLink&) = default;
    template <typename T> static ASTNodeLink Make(ZCalcTreeField<T> ASTNodeLink::*member, T to)
    {
        ASTNodeLink link{};
        link.*member = to;
        return link;
    }
};

// One node of an expression tree. A node never owns a symbol. What the node means (its type, links and
// spacing) is read anywhere and written only through the setters below, each of which moves the tree
// revision on, as allocating and freeing a node do: nothing compiled from the tree before runs again.
struct ASTNode
{
    explicit ASTNode(ZCalcParserLib::NodeType kind = ZCalcParserLib::InvalidNode) : type(kind)
    {
        ZCalcTreeRevision::Advance();
    }
    ~ASTNode() { ZCalcTreeRevision::Advance(); }
    ASTNode(const ASTNode&) = delete;
    ASTNode& operator=(const ASTNode&) = delete;

    ZCalcTreeField<ZCalcParserLib::NodeType> type;
    // Blanks typed around the token; count 3 of an argument list holds its separator, of an expression
    // text the length of its error span.
    ZCalcTreeField<uint8_t> spacing[4] = {};
    ASTNodeLink left = ASTNodeLink::Node(nullptr);
    ASTNodeLink right = ASTNodeLink::Node(nullptr);

    // The evaluation part: what the node's last walk left, apart from what the node means. In state
    // ReadsDataColumn the value holds the bound column's index; that state and the ones a parse or a check
    // gives are set through BindDataColumn and Forget, which move the revision on. What the walk keeps
    // between rows (CacheWalked, TakeWalked) moves no revision: a cached node gives one value at every row,
    // which a program compiled before computes too, and the program reads no other state than a
    // reference's, which the walk leaves alone.
    ZCalcTreeField<ZCalcParserLib::EvaluationState> state{ZCalcParserLib::NotEvaluated};
    ZCalcTreeField<double> value{0.0};

    uint32_t GetMeasurementIndex() const
    {
        uint32_t index;
        std::memcpy(&index, &value.mValue, sizeof index);
        return index;
    }

    void Retype(ZCalcParserLib::NodeType to)
    {
        type = to;
        ZCalcTreeRevision::Advance();
    }
    void SetLeft(ASTNodeLink to)
    {
        left = to;
        ZCalcTreeRevision::Advance();
    }
    void SetRight(ASTNodeLink to)
    {
        right = to;
        ZCalcTreeRevision::Advance();
    }
    void SetLinks(ASTNodeLink toLeft, ASTNodeLink toRight)
    {
        left = toLeft;
        right = toRight;
        ZCalcTreeRevision::Advance();
    }
    void SetSpacing(int index, uint8_t blanks)
    {
        spacing[index] = blanks;
        ZCalcTreeRevision::Advance();
    }
    void BindSymbol(symbol* sym) { SetLeft(ASTNodeLink::Sym(sym)); }
    void BindDataColumn(uint32_t index)
    {
        state = ZCalcParserLib::ReadsDataColumn;
        value = 0.0;
        std::memcpy(&value.mValue, &index, sizeof index);
        ZCalcTreeRevision::Advance();
    }
    void Forget(ZCalcParserLib::EvaluationState to = ZCalcParserLib::NotEvaluated)
    {
        state = to;
        ZCalcTreeRevision::Advance();
    }
    // Type, state, value and links of the source; the spacing stays.
    void CopyFrom(const ASTNode& source)
    {
        type = source.type;
        state = source.state;
        value = source.value;
        left = source.left;
        right = source.right;
        ZCalcTreeRevision::Advance();
    }
    void CacheWalked(double found)
    {
        state = ZCalcParserLib::Evaluated;
        value = found;
    }
    // An operator or an assignment gives what the node below it gave.
    void TakeWalked(const ASTNode& below, double found)
    {
        state = below.state;
        value = found;
    }
};
