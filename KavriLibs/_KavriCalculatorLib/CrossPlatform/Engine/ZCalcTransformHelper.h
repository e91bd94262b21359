#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include "ZCalcTransformedCall.h"
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

struct ASTNode;
struct symbol;
class ZCalcEvaluationData;
class ZCalcEvaluator;
class ZCalcFunctionBaseTransform;
class ZCalcNodeArray;
class ZDataPoint2D;
class ZDataValue;

// The transform holder of a data function's call: it remembers the call's argument nodes, creates the
// function's transform with the number arguments fixed, and keeps one instance per data set for the
// transforms that carry running state. Owned by its call node.
class ZCalcTransformHelper : public ZCalcTransformedCall
{
public:
    explicit ZCalcTransformHelper(ASTNode* callNode);
    ~ZCalcTransformHelper() override;
    // The holder of a transformed call node: only holders are stored in a call's transform link.
    static ZCalcTransformHelper* Of(const ASTNode& callNode);
    ZCalcTransformHelper(const ZCalcTransformHelper&) = delete;
    ZCalcTransformHelper& operator=(const ZCalcTransformHelper&) = delete;

    void FreeDataSetTransforms();
    bool HasPrototype() const { return mPrototype != nullptr; }
    symbol* GetDataSourceSymbol() const override;

    bool TransformIsImmediate() const override;
    bool TransformRequiresDataSpan() const;
    bool TransformAlsoRequiresIndependentData() const;
    // Asked on the owner's thread while a calculation thread may fold the set's rows in; creates nothing.
    bool TransformRequiresRecalculationFromIndex(const ExperimentUID& dataSet, unsigned int index,
                                                 unsigned int& fromIndex);
    // On the thread that evaluates, one at a time (under the expression's evaluation lock).
    ZCalcFunctionBaseTransform* GetOrCreateTransform(const ExperimentUID& dataSet);
    // Each answers the transform's code, or 7 without a transform.
    int EvaluateTransform(const ExperimentUID& dataSet, unsigned int index, const ZDataPoint2D& in,
                          ZDataPoint2D& out);
    int EvaluateTransform(const ExperimentUID& dataSet, unsigned int index, const ZDataValue& x,
                          const ZDataPoint2D& in, ZDataPoint2D& out);
    int EvaluateTransform(const ExperimentUID& dataSet, ZCalcEvaluator* evaluator,
                          const ZCalcEvaluationData* context, const ZDataPoint2D& in, ZDataPoint2D& out);

    // Gives each call of a data function among the nodes its transform and makes it a transformed call;
    // the number of calls converted.
    static int CreateFunctionTransforms(ZCalcNodeArray* array);
    // A number argument's value at creation: a literal, a symbol's number, or a signed or bracketed form.
    static bool QuickEvaluateNumberArgument(const ASTNode* node, double& value);

private:
    static void RecCacheArgumentNodes(ASTNode* node, ZCalcNodeArray& arguments);
    void CreateTransform(ZCalcParserLib::FuncType type, ZCalcNodeArray& arguments);

    std::unique_ptr<ZCalcFunctionBaseTransform> mPrototype;
    std::map<ExperimentUID, std::unique_ptr<ZCalcFunctionBaseTransform>> mDataSetTransforms;
    // Guards the map's changes and the owner's thread's look into it while a calculation thread evaluates;
    // the evaluating thread's own finds go without it.
    std::mutex mDataSetTransformsLock;
};
