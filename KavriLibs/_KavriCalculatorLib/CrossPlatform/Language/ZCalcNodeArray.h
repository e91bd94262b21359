#pragma once
#include "ZCalcParserLib.h"
#include <QVector>

struct ASTNode;

// An ordered set of node pointers. It owns nothing until told to free its nodes.
class ZCalcNodeArray
{
public:
    ZCalcNodeArray() = default;
    ~ZCalcNodeArray() = default;

    // Always true; a node already present is not added again.
    bool AddNode(ASTNode* node);
    bool IsEmpty() const { return mNodes.isEmpty(); }
    int GetNodeCount() const { return mNodes.size(); }
    ASTNode* operator[](int index) const;
    ASTNode*& operator[](int index);
    int GetNodeTypeCount(ZCalcParserLib::NodeType type) const;
    void ClearNodes() { mNodes.clear(); }
    // Frees each node by itself (its payloads, not its children), then forgets them.
    void DestroyNodes();

private:
    QVector<ASTNode*> mNodes;
    ASTNode* mNone = nullptr;
};
