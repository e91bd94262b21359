#pragma once
#include <QMap>
#include <QString>
#include <memory>

namespace Mml
{
// The presentation elements the reader knows; every other element is an UnknownNode.
enum NodeType : int
{
    NoNode = 0,
    MiNode,
    MnNode,
    MfracNode,
    MrowNode,
    MsqrtNode,
    MrootNode,
    MsupNode,
    MsubNode,
    MsubsupNode,
    MoNode,
    MstyleNode,
    TextNode,
    MphantomNode,
    MfencedNode,
    MtableNode,
    MtrNode,
    MtdNode,
    MoverNode,
    MunderNode,
    MunderoverNode,
    MerrorNode,
    MtextNode,
    MpaddedNode,
    MspaceNode,
    MalignMarkNode,
    UnknownNode
};

// The MathML element name of a type; empty for text, unknown and no node.
QString ElementName(NodeType type);
// The type of a MathML element name; UnknownNode for names the reader does not know.
NodeType TypeOfElement(const QString& name);
// Whether the element's children form one inferred row when there are several.
bool HasInferredRow(NodeType type);
} // namespace Mml

using MmlAttributeMap = QMap<QString, QString>;

// One node of a read equation: an element with its attributes (by name, so always in name order), or a
// text. A node owns its children.
class MmlNode
{
public:
    MmlNode(Mml::NodeType type, const MmlAttributeMap& attributes, const QString& text = QString());
    ~MmlNode();
    MmlNode(const MmlNode&) = delete;
    MmlNode& operator=(const MmlNode&) = delete;

    Mml::NodeType nodeType() const { return mType; }
    QString elementName() const { return Mml::ElementName(mType); }
    const MmlAttributeMap& attributes() const { return mAttributes; }
    // The text of a text node.
    const QString& text() const { return mText; }

    MmlNode* parent() const { return mParent; }
    MmlNode* firstChild() const { return mFirstChild.get(); }
    MmlNode* nextSibling() const { return mNextSibling.get(); }
    int childCount() const;

    // A row the reader put in by itself around the children of an element that takes an inferred row.
    bool isInferredRow() const { return mInferredRow; }
    void setInferredRow(bool inferred) { mInferredRow = inferred; }

    // Whether the first child is a text node.
    bool isTextLed() const;
    // The texts of the text children joined by one blank.
    QString childTexts() const;

    // Takes ownership.
    void appendChild(std::unique_ptr<MmlNode> child);
    // Hands all children over, in order, to `node`, which then becomes this node's only child.
    void wrapChildrenIn(std::unique_ptr<MmlNode> node);

private:
    Mml::NodeType mType;
    MmlAttributeMap mAttributes;
    QString mText;
    bool mInferredRow = false;
    MmlNode* mParent = nullptr;
    std::unique_ptr<MmlNode> mFirstChild;
    MmlNode* mLastChild = nullptr;
    std::unique_ptr<MmlNode> mNextSibling;
};
