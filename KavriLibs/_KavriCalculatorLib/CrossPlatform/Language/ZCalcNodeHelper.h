#pragma once
#include "ZCalcParserLib.h"
#include <QList>
#include <QMap>
#include <QString>

struct ASTNode;
struct symbol;
struct symlist;
class IDiagramScene;
class IDiagramItem;
class ZCalcNodeArray;
class ZCalcSymbolArray;
class ZNumberFormatter;

namespace ZData
{
class IRepository;
}

// Operations on expression trees and symbol dependency lists. Every operation accepts a missing tree,
// node, list or array and then answers false, 0 or none.
class ZCalcNodeHelper
{
public:
    static ASTNode* NewCalcNode(ZCalcParserLib::NodeType type, ZCalcNodeArray* array);
    static void DestroyCalcNode(ASTNode* node, bool wholeSubtree);
    static void RecFreeCalcNode(ASTNode* node);
    // Frees what the node owns, then the node; children and symbols stay.
    static void FreeCalcNode(ASTNode* node);
    static void DestroySymbolList(symlist* list);
    static symlist* CloneSymbolList(const symlist* list);

    // A deep copy without evaluation results or spacing; a transformed call comes back a plain call.
    static ASTNode* RecCloneCalcNode(const ASTNode* node);
    // The target takes the source's fields and shares its children (one-operand nodes copy theirs).
    static void CopyNode(ASTNode* target, const ASTNode* source);

    // Whether the tree is deeper than maximum levels; walks without recursion.
    static bool ExceedsDepth(const ASTNode* root, int maximum);

    static bool ReplaceNegationFunctionNodes(ASTNode* root);

    static symbol* FindSymbolDependencyByType(const symbol* sym, ZCalcParserLib::SymbolType type);
    static bool FindDescendantNodes(ASTNode* root, ZCalcParserLib::NodeType collect,
                                    ZCalcParserLib::NodeType stop, ZCalcNodeArray& array);
    static int FindArgumentNodes(ASTNode* call, ZCalcNodeArray& array);
    static int DetermineNumArgumentNodes(const ASTNode* call);
    static void UnevaluateNodesForSymbol(ASTNode* root, const symbol* sym,
                                         ZCalcParserLib::EvaluationState state, bool detach);
    // With collectImmediate, a transformed call whose transform runs in place is collected too rather than
    // searched through: where several data functions meet, each gets a hidden column of its own.
    static void FindMeasurementDependencies(ASTNode* root, ZCalcNodeArray& array,
                                            bool collectImmediate = false);
    static void FindDescendantSymbols(ASTNode* root, QList<symbol*>& symbols);
    static bool FindSymbolDependencies(const symbol* sym, ASTNode* root, ZCalcSymbolArray& array);
    static bool SymbolDependsOnSymbol(const symbol* a, const symbol* b, bool directOnly);
    static bool SymbolArrayDependsOnSymbol(const ZCalcSymbolArray& array, const symbol* sym, bool directOnly);
    static bool AddSymbolDependency(symbol* sym, symbol* dependency);
    static bool RemoveSymbolDependency(symbol* sym, symbol* dependency);

    static bool GetModelRangeParameters(const ASTNode* range, double& lower, double& upper, int& count);
    static bool GetModelRangeParameters(const ASTNode* range, double& lower, double& upper, double& step);
    static double RecEvaluateNode(const ASTNode* node);
    // The literals were typed with the decimal comma or the point.
    static bool GetNumberFormatterHint(ASTNode* root, ZNumberFormatter& formatter, bool decimalComma,
                                       const ZData::IRepository* repository);
    // Records in each node the blanks typed around its tokens; false when the text does not match the tree.
    static bool DetermineNodeSpacing(ASTNode* root, const char* text, const QMap<symbol*, QString>& aliases);

    static void DumpCalcNode(const ASTNode* root);
    static void DiagramCalcNode(IDiagramScene* scene, const ASTNode* root);
    // Debug text to the error stream; names and other outside texts go in the arguments, never the format.
    static bool LogString(int level, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // The line that LogString names in its error lines.
    static void SetLogLineNumber(int line);

    // Marks of the diagram items by evaluation state (ARGB); the item kind is the node type.
    enum DiagramMark : unsigned int
    {
        EvaluatedMark = 0xFF2E7D32u,
        PendingMark = 0xFFF9A825u,
        ErrorMark = 0xFFC62828u
    };

private:
    static void DumpNode(const ASTNode* node, int depth, const char* side);
    static void DrawDiagramNode(IDiagramScene* scene, const ASTNode* node, int depth, IDiagramItem* parent);
};
