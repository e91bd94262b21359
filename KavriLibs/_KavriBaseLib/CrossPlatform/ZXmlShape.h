#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Measures an XML text in one pass, without building anything, before a reader is given it: how deep its
// elements nest, how many attributes one element carries and how many nodes the whole text makes. The
// toolkit's readers take time or memory out of proportion to the text for some shapes (the stream reader
// compares every attribute with each one before it, the tree builder keeps a few hundred bytes a node), and
// an entity with a value lets a short text stand for an unbounded one, so a text that declares one is
// refused.
//
// The scan follows the markup as a conforming reader does up to its first error and never counts less than
// such a reader builds; past an error it goes on leniently, as nothing there is built.
class ZXmlShape
{
public:
    struct Limits
    {
        int maxDepth = 0;
        // Attributes of one element.
        int maxAttributes = 0;
        // Elements, attributes, text runs, comments, processing instructions and entity references.
        qint64 maxNodes = 0;
    };

    // Why a text is refused, with the line (from 1) and column (characters read on that line) where the
    // scan stopped; a null problem when the text keeps within the limits.
    // The limit a refused text breaks; an entity is refused whatever the limits.
    enum class Exceeded
    {
        None,
        Depth,
        Attributes,
        Nodes,
        Entity,
    };

    struct Refusal
    {
        QString problem;
        Exceeded exceeded = Exceeded::None;
        int line = 0;
        int column = 0;
    };

    static Refusal Check(const QString& text, const Limits& limits);

    // Bytes as the toolkit's XML reader decodes them: by a byte-order mark or the width of the first
    // characters, else as UTF-8, unless the XML declaration names another encoding the toolkit knows.
    static QString Decode(const QByteArray& bytes);
};
