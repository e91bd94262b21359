#pragma once
#include "ZCalcParserLib.h"
#include "ZCalcTreeRevision.h"
#include <cstdint>
#include <cstring>

struct ASTNode;
struct symbol;
class ZCalcTransformedCall;

// One link of a node: a child or a payload, depending on the node type.
union ASTNodeLink
{
    ASTNode* node;
    symbol* sym;
    char* text;
    ZCalcTransformedCall* transform;
    double number;
    uint32_t u32;
    int32_t i32;
    uint8_t u8;
};

// One node of an expression tree. Allocated one at a time, zero-filled; a node never owns a symbol.
struct ASTNode
{
    ZCalcParserLib::NodeType type = ZCalcParserLib::InvalidNode;
    ZCalcParserLib::EvaluationState state = ZCalcParserLib::NotEvaluated;
    // The cached value in state 1; in state 3 its first 32 bits hold the dependency index.
    double value = 0.0;
    // Blanks typed around the token; count 3 of an argument list holds its separator, of an expression
    // text the length of its error span.
    uint8_t spacing[4] = {0, 0, 0, 0};
    ASTNodeLink left{nullptr};
    ASTNodeLink right{nullptr};

    uint32_t GetMeasurementIndex() const
    {
        uint32_t index;
        std::memcpy(&index, &value, sizeof index);
        return index;
    }
    void SetMeasurementIndex(uint32_t index)
    {
        value = 0.0;
        std::memcpy(&value, &index, sizeof index);
    }

    // The edits of a built tree. Each moves the tree revision on, so that nothing compiled from the tree
    // before runs again; the evaluator's own caching of values writes the fields directly.
    void Retype(ZCalcParserLib::NodeType to)
    {
        type = to;
        ZCalcTreeRevision::Advance();
    }
    void BindSymbol(symbol* sym)
    {
        left.sym = sym;
        ZCalcTreeRevision::Advance();
    }
    void BindDataColumn(uint32_t index)
    {
        state = ZCalcParserLib::ReadsDataColumn;
        SetMeasurementIndex(index);
        ZCalcTreeRevision::Advance();
    }
    void Forget(ZCalcParserLib::EvaluationState to = ZCalcParserLib::NotEvaluated)
    {
        state = to;
        ZCalcTreeRevision::Advance();
    }
};
