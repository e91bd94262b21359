#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include <QString>
#include <cstdint>

struct ASTNode;
struct symbol;

// What the call node of a data function that runs a transform tells of it: the function, its data and
// independent argument nodes, the hidden column bound to it and the behaviour of the data it reads. The
// printers and the validator read it from the node; the engine's transform holder, the only kind, runs
// the transform.
class ZCalcTransformedCall
{
public:
    virtual ~ZCalcTransformedCall() = default;
    ZCalcTransformedCall(const ZCalcTransformedCall&) = delete;
    ZCalcTransformedCall& operator=(const ZCalcTransformedCall&) = delete;

    ZCalcParserLib::FuncType GetFunctionType() const;
    QString GetFunctionName() const;
    uint16_t GetFunctionLanguageID() const;
    symbol* GetFunctionSymbol() const { return mFunction; }
    ASTNode* GetDataArgumentNode() const { return mDataArgument; }
    ASTNode* GetIndependentArgumentNode() const { return mIndependentArgument; }
    // The binding's symbol of the hidden column that computes the call; none without one.
    virtual symbol* GetDataSourceSymbol() const = 0;
    // An immediate transform answers one value for all of its data.
    virtual bool TransformIsImmediate() const = 0;
    const ExperimentUID& GetDataSourceID() const { return mDataSource; }
    void SetDataSourceID(const ExperimentUID& source) { mDataSource = source; }
    uint64_t GetBehaviorFlags() const { return mBehaviorFlags; }
    void SetBehaviorFlags(uint64_t flags) { mBehaviorFlags = flags; }

protected:
    ZCalcTransformedCall() = default;

    symbol* mFunction = nullptr;
    ASTNode* mDataArgument = nullptr;
    ASTNode* mIndependentArgument = nullptr;
    ExperimentUID mDataSource;
    uint64_t mBehaviorFlags = 0;
};
