#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include "ZCalcResultData.h"
#include "ZCalcRowProgram.h"
#include "ZDataPoint2D.h"
#include "ZDataEnums.h"
#include <QList>
#include <QVector>

struct ASTNode;
struct symbol;
class ZCalcEvaluationData;
class ZExpressionDataDependencyInfo;

namespace ZData
{
class IDataBundlenD;
}

// Computes an expression tree as one data value: a single value, a value at x (with curve-fit
// parameters), or one row of a data set from an input bundle. Evaluation caches constants in the tree
// and writes assigned values into symbols, so one tree is evaluated by one thread at a time.
class ZCalcEvaluator
{
public:
    explicit ZCalcEvaluator(bool usesDegrees) : mUsesDegrees(usesDegrees) {}

    bool GetUsesDegrees() const { return mUsesDegrees; }
    void SetUsesDegrees(bool usesDegrees) { mUsesDegrees = usesDegrees; }

    // The flag is not consulted.
    ZCalcResultData Evaluate(ASTNode* root, bool);
    ZCalcResultData Evaluate(ASTNode* root, ZDataValue x);
    ZCalcResultData Evaluate(ASTNode* root, ZDataValue x, const QVector<ZData::CurveFit::Params>& parameters);
    ZCalcResultData Evaluate(ASTNode* root, const ExperimentUID& dataSet, unsigned int row,
                             unsigned int independentInput,
                             QList<ZExpressionDataDependencyInfo>* dependencies,
                             ZData::IDataBundlenD* bundle);
    // Rows firstRow to firstRow + count - 1 of a data set into results[0] on, each the same as the
    // row-by-row Evaluate gives, bit for bit, in the same order; a tree the row program holds is checked
    // once per block of rows and its columns read as ranges. Stops after a row whose code is above 1
    // (its rows beyond are not evaluated) and answers the rows evaluated.
    unsigned int EvaluateRows(ASTNode* root, const ExperimentUID& dataSet, unsigned int firstRow,
                              unsigned int count, unsigned int independentInput,
                              QList<ZExpressionDataDependencyInfo>* dependencies,
                              ZData::IDataBundlenD* bundle, ZCalcResultData* results);
    // The same rows with the rows that have a value written straight into xs and ys, in order, from
    // xs + written and ys + written on, which hold room for count rows; written counts on. Answers the rows
    // evaluated; `code` is the code above 1 that ended them, else 0.
    unsigned int EvaluateRowsInto(ASTNode* root, const ExperimentUID& dataSet, unsigned int firstRow,
                                  unsigned int count, unsigned int independentInput,
                                  QList<ZExpressionDataDependencyInfo>* dependencies,
                                  ZData::IDataBundlenD* bundle, ZDataValue* xs, ZDataValue* ys,
                                  unsigned int& written, int& code);
    // Forgets the constants cached in the tree (literals and references keep theirs) and the row
    // program built from a tree.
    void Unevaluate(ASTNode* root);
    // A subtree with an existing context, not as the root of the evaluation.
    ZDataValue ResumeEvaluation(ASTNode* node, ZCalcEvaluationData& context);

    // A node the row program leaves to the walk, at the context's row; as the root of the evaluation
    // where the tree computes it without an assignment.
    ZDataValue WalkNode(const ASTNode* node, bool isRoot, ZCalcEvaluationData& context);
    static constexpr unsigned int kNoBlockRow = ZCalcRowProgram::kBlockRows;
    // From here on, the running transform's outcome at a row of the block is kept for that row; a walk
    // of the row later gives it again instead of folding the row in twice. kNoBlockRow ends it.
    void RecordBlockRow(unsigned int index);

private:
    ZDataValue RecEvaluate(ASTNode* node, ZCalcEvaluationData& context, bool isRoot);
    ZDataValue RecEvaluateReference(ASTNode* node, ZCalcEvaluationData& context);
    ZDataValue RecEvaluateTransformedCall(ASTNode* node, ZCalcEvaluationData& context, bool isRoot);
    ZDataValue RecEvaluateFunction(ZCalcParserLib::FuncType type, ASTNode* node,
                                   ZCalcEvaluationData& context);
    ZDataValue RecEvaluateFunction(symbol* function, ASTNode* arguments, ZCalcEvaluationData& context);
    bool RecEvaluateNode(ASTNode* node, ZCalcEvaluationData& context, ZDataValue& value);
    bool RecEvaluateNodes(ASTNode* left, ASTNode* right, ZCalcEvaluationData& context, ZDataValue& a,
                          ZDataValue& b);
    static int RecNumArguments(const ASTNode* node);
    static ZDataValue CalculateFactorial(const ZDataValue& value);
    static double RecCalcFactorial(int n);
    void RecUnevaluate(ASTNode* node);
    ZCalcResultData EvaluateAsRoot(ASTNode* root, ZCalcEvaluationData& context);
    // One block of rows through the row program, then the rows it left through the walk, each row's x
    // and y at its offset in xs and ys, its code BlockCode(offset); answers the rows evaluated, up to and
    // with a row whose code is above 1, or 0 where the program does not take the block.
    unsigned int EvaluateBlock(ASTNode* root, const ExperimentUID& dataSet, unsigned int firstRow,
                               unsigned int count, unsigned int independentInput,
                               QList<ZExpressionDataDependencyInfo>* dependencies,
                               ZData::IDataBundlenD* bundle, ZDataValue* xs, ZDataValue* ys);
    int BlockCode(unsigned int offset) const
    {
        return mComputed[offset] ? int(ZCalcResultData::HasValue) : mBlockCodes[offset];
    }
    bool ReadBlockX(ZData::IDataBundlenD& bundle, unsigned int input, unsigned int firstRow,
                    unsigned int& count, ZDataValue* xs);
    unsigned int RunRowProgram(const ASTNode* root, const ExperimentUID& dataSet, unsigned int firstRow,
                               unsigned int count, unsigned int independentInput,
                               QList<ZExpressionDataDependencyInfo>* dependencies,
                               ZData::IDataBundlenD* bundle, ZDataValue* xs, ZDataValue* ys, bool* computed);

    bool mUsesDegrees;
    // Rows of a data set run through the program of their tree when it can hold it.
    ZCalcRowProgram mRowProgram;
    // Trees only compared, never dereferenced: one the program could not hold, and the last one walked.
    const ASTNode* mRowProgramRefused = nullptr;
    const ASTNode* mLastWalkedRoot = nullptr;
    // A block's x values, kept between blocks.
    QVector<ZDataValue> mBlockX;
    // A block's x and y values where the caller takes results rather than values.
    QVector<ZDataValue> mBlockXs;
    QVector<ZDataValue> mBlockYs;
    // Which rows of a block the program computed, and the codes of those it left.
    bool mComputed[ZCalcRowProgram::kBlockRows] = {};
    int mBlockCodes[ZCalcRowProgram::kBlockRows] = {};
    // A running transform's outcome at each row of a block, while the program's walked nodes hold one.
    struct TransformOutcome
    {
        const ASTNode* call = nullptr;
        int code = 0;
        ZDataPoint2D out;
    };
    QVector<TransformOutcome> mBlockTransforms;
    TransformOutcome* mBlockTransform = nullptr;
};
