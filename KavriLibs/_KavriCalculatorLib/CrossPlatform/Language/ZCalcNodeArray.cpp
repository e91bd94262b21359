/*
 * Keeps a list of node pointers without duplicates, for callers that collect nodes or free them
 * one at a time.
 */
#include "ZCalcNodeArray.h"
#include "ASTNode.h"
#include "ZCalcNodeHelper.h"

bool ZCalcNodeArray::AddNode(ASTNode* node)
{
    if (!mNodes.contains(node))
        mNodes.append(node);
    return true;
}

ASTNode* ZCalcNodeArray::operator[](int index) const
{
    return index >= 0 && index < mNodes.size() ? mNodes[index] : nullptr;
}

ASTNode*& ZCalcNodeArray::operator[](int index)
{
    if (index >= 0 && index < mNodes.size())
        return mNodes[index];
    // Cleared on each miss, so a value written through an earlier out-of-range reference cannot be
    // read back.
    mNone = nullptr;
    return mNone;
}

int ZCalcNodeArray::GetNodeTypeCount(ZCalcParserLib::NodeType type) const
{
    int count = 0;
    for (const ASTNode* node : mNodes)
    {
        if (node && node->type == type)
            ++count;
    }
    return count;
}

void ZCalcNodeArray::DestroyNodes()
{
    // Freed without subtrees, because a child may be an entry too.
    for (ASTNode* node : mNodes)
        ZCalcNodeHelper::DestroyCalcNode(node, false);
    mNodes.clear();
}
