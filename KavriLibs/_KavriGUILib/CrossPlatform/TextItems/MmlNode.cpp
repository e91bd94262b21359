/*
 * Holds the table between element names and node types and the operations on the node tree.
 * Children form a linked list: a node owns its first child, and each child owns its next sibling,
 * while the parent and last-child pointers only refer. appendChild and wrapChildrenIn are the
 * places that change these links, and they keep them in step. The text functions let a writer
 * treat an element that begins with text as one piece.
 */
#include "MmlNode.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace
{
struct ElementEntry
{
    Mml::NodeType type;
    const char* name;
};

// Both directions of the lookup read this table, so a new element needs one entry here besides its
// enum value. Text, unknown and no node have no entry and therefore no name.
const ElementEntry kElements[] = {
    {Mml::MiNode, "mi"},
    {Mml::MnNode, "mn"},
    {Mml::MfracNode, "mfrac"},
    {Mml::MrowNode, "mrow"},
    {Mml::MsqrtNode, "msqrt"},
    {Mml::MrootNode, "mroot"},
    {Mml::MsupNode, "msup"},
    {Mml::MsubNode, "msub"},
    {Mml::MsubsupNode, "msubsup"},
    {Mml::MoNode, "mo"},
    {Mml::MstyleNode, "mstyle"},
    {Mml::MphantomNode, "mphantom"},
    {Mml::MfencedNode, "mfenced"},
    {Mml::MtableNode, "mtable"},
    {Mml::MtrNode, "mtr"},
    {Mml::MtdNode, "mtd"},
    {Mml::MoverNode, "mover"},
    {Mml::MunderNode, "munder"},
    {Mml::MunderoverNode, "munderover"},
    {Mml::MerrorNode, "merror"},
    {Mml::MtextNode, "mtext"},
    {Mml::MpaddedNode, "mpadded"},
    {Mml::MspaceNode, "mspace"},
    {Mml::MalignMarkNode, "malignmark"},
};
} // namespace

QString Mml::ElementName(NodeType type)
{
    for (const ElementEntry& entry : kElements)
    {
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

Mml::NodeType Mml::TypeOfElement(const QString& name)
{
    static const QHash<QString, NodeType> types = []
    {
        QHash<QString, NodeType> table;
        for (const ElementEntry& entry : kElements)
            table.insert(QString::fromLatin1(entry.name), entry.type);
        return table;
    }();
    return types.value(name, UnknownNode);
}

bool Mml::HasInferredRow(NodeType type)
{
    switch (type)
    {
    case MsqrtNode:
    case MstyleNode:
    case MphantomNode:
    case MtdNode:
    case MerrorNode:
    case MpaddedNode:
    case MspaceNode:
        return true;
    default:
        return false;
    }
}

MmlNode::MmlNode(Mml::NodeType type, const MmlAttributeMap& attributes, const QString& text)
    : mType(type), mAttributes(attributes), mText(text)
{
}

MmlNode::~MmlNode()
{
    // Siblings are released one after another rather than through a chain of destructors, so that a
    // long row cannot exhaust the stack.
    std::unique_ptr<MmlNode> next = std::move(mFirstChild);
    // The assignment takes the sibling out of the old node before deleting it, so the old node
    // dies without a successor. Recursion then goes only as deep as the nesting, not along the
    // row.
    while (next)
        next = std::move(next->mNextSibling);
}

int MmlNode::childCount() const
{
    int count = 0;
    for (const MmlNode* child = firstChild(); child != nullptr; child = child->nextSibling())
        ++count;
    return count;
}

bool MmlNode::isTextLed() const
{
    return mFirstChild && mFirstChild->nodeType() == Mml::TextNode;
}

QString MmlNode::childTexts() const
{
    QStringList texts;
    for (const MmlNode* child = firstChild(); child != nullptr; child = child->nextSibling())
    {
        if (child->nodeType() == Mml::TextNode)
            texts.append(child->text());
    }
    // Text children can be apart, with an element between them: "a", an element and "b" give "a
    // b".
    return texts.join(QLatin1Char(' '));
}

void MmlNode::appendChild(std::unique_ptr<MmlNode> child)
{
    if (!child)
        return;
    child->mParent = this;
    MmlNode* added = child.get();
    // The last-child pointer spares a walk along the list, so appending takes the same time
    // however long the row is.
    if (mLastChild == nullptr)
        mFirstChild = std::move(child);
    else
        mLastChild->mNextSibling = std::move(child);
    mLastChild = added;
}

void MmlNode::wrapChildrenIn(std::unique_ptr<MmlNode> node)
{
    if (!node)
        return;
    // Moving the first child moves the whole list, as the siblings hang on it. The new node should
    // come without children, because this assignment would release them.
    node->mFirstChild = std::move(mFirstChild);
    node->mLastChild = mLastChild;
    for (MmlNode* child = node->firstChild(); child != nullptr; child = child->nextSibling())
        child->mParent = node.get();
    // Must be reset before appendChild, which would otherwise hang the new node behind the old
    // last child, now one of its own children, and the nodes would own each other in a circle.
    mLastChild = nullptr;
    appendChild(std::move(node));
}
