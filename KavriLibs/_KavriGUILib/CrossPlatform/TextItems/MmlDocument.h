#pragma once
#include "MmlNode.h"

#include <QString>
#include <memory>

class QXmlStreamWriter;

// A presentation-MathML equation read into a tree of nodes, and written out again with the "mml:"
// prefix. The text is outside input (pasted from other programs): the reader resolves no DTD and no
// external entity, knows the common MathML character names itself, and refuses texts that are too long,
// nested too deeply, carry too many attributes on one element or declare an entity with a value.
class MmlDocument
{
public:
    MmlDocument();
    ~MmlDocument();
    MmlDocument(const MmlDocument&) = delete;
    MmlDocument& operator=(const MmlDocument&) = delete;

    // Reads the text; on failure the document is left without a root node and the outputs tell why.
    bool setContent(const QString& text, QString* errorMsg = nullptr, int* errorLine = nullptr,
                    int* errorColumn = nullptr);
    void clear();

    // A row of the reader's own holding what the text holds; null before a successful read.
    const MmlNode* rootNode() const { return mRootNode.get(); }

    // "mml:math" with the MathML and Office math namespaces around the nodes; a null string without a
    // root node.
    QString toString() const;
    // Writes the children of `node` by the writer's rules; nothing for a missing node or a text node.
    void _toString(QXmlStreamWriter& writer, const MmlNode* node) const;

    static constexpr int kMaxTextLength = 1 << 20;
    static constexpr int kMaxDepth = 200;
    // MathML elements carry a handful of attributes.
    static constexpr int kMaxAttributes = 64;

private:
    std::unique_ptr<MmlNode> mRootNode;
};

// A text-led node as a whole element (start, attributes, text, end); of any other node only the
// attributes, onto the element the caller has just opened.
void MmlNodeTypeToDom(QXmlStreamWriter& writer, const MmlNode* node);
