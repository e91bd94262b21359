/*
 * Reads MathML text into a tree of MmlNode objects and writes such a tree out as prefixed MathML.
 * setContent first measures the text and then lets Reader build the tree in one pass, following
 * the start, end and character tokens of the stream reader. toString opens its own math element
 * and walks the tree recursively through _toString, which leaves the tags and text of single nodes
 * to MmlNodeTypeToDom. The outer math element of the input is not a known type, so it is kept as
 * an unknown node and its tags are not repeated on output.
 */
#include "MmlDocument.h"

#include "ZXmlShape.h"

#include <QHash>
#include <QXmlStreamEntityResolver>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <limits>
#include <vector>

namespace
{
const QString kMathMLNamespace = QStringLiteral("http://www.w3.org/1998/Math/MathML");
const QString kOfficeMathNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/math");
const QString kPrefix = QStringLiteral("mml:");

// The MathML character names that equations commonly carry; the text needs no DTD for them.
class MathCharacterResolver : public QXmlStreamEntityResolver
{
public:
    // The stream reader asks here for each entity the text does not declare. An unknown name gives
    // a null string, which leaves the entity unresolved.
    QString resolveUndeclaredEntity(const QString& name) override
    {
        static const QHash<QString, QString> characters = []
        {
            struct Entry
            {
                const char* name;
                char32_t code;
            };
            static const Entry entries[] = {
                {"alpha", 0x3B1},      {"beta", 0x3B2},
                {"gamma", 0x3B3},      {"delta", 0x3B4},
                {"epsi", 0x3B5},       {"epsilon", 0x3B5},
                {"zeta", 0x3B6},       {"eta", 0x3B7},
                {"theta", 0x3B8},      {"iota", 0x3B9},
                {"kappa", 0x3BA},      {"lambda", 0x3BB},
                {"mu", 0x3BC},         {"nu", 0x3BD},
                {"xi", 0x3BE},         {"omicron", 0x3BF},
                {"pi", 0x3C0},         {"rho", 0x3C1},
                {"sigma", 0x3C3},      {"tau", 0x3C4},
                {"upsilon", 0x3C5},    {"phi", 0x3C6},
                {"chi", 0x3C7},        {"psi", 0x3C8},
                {"omega", 0x3C9},      {"Gamma", 0x393},
                {"Delta", 0x394},      {"Theta", 0x398},
                {"Lambda", 0x39B},     {"Xi", 0x39E},
                {"Pi", 0x3A0},         {"Sigma", 0x3A3},
                {"Upsilon", 0x3A5},    {"Phi", 0x3A6},
                {"Psi", 0x3A8},        {"Omega", 0x3A9},
                {"times", 0xD7},       {"divide", 0xF7},
                {"plusmn", 0xB1},      {"PlusMinus", 0xB1},
                {"minus", 0x2212},     {"MinusPlus", 0x2213},
                {"le", 0x2264},        {"leq", 0x2264},
                {"ge", 0x2265},        {"geq", 0x2265},
                {"ne", 0x2260},        {"NotEqual", 0x2260},
                {"approx", 0x2248},    {"equiv", 0x2261},
                {"infin", 0x221E},     {"sum", 0x2211},
                {"prod", 0x220F},      {"int", 0x222B},
                {"part", 0x2202},      {"nabla", 0x2207},
                {"radic", 0x221A},     {"prop", 0x221D},
                {"deg", 0xB0},         {"middot", 0xB7},
                {"sdot", 0x22C5},      {"prime", 0x2032},
                {"Prime", 0x2033},     {"rarr", 0x2192},
                {"larr", 0x2190},      {"harr", 0x2194},
                {"rArr", 0x21D2},      {"lArr", 0x21D0},
                {"hArr", 0x21D4},      {"nbsp", 0xA0},
                {"ThinSpace", 0x2009}, {"ApplyFunction", 0x2061},
                {"af", 0x2061},        {"InvisibleTimes", 0x2062},
                {"it", 0x2062},        {"InvisibleComma", 0x2063},
                {"ic", 0x2063},        {"hbar", 0x210F},
                {"ell", 0x2113},       {"micro", 0xB5},
                {"ang", 0x2220},       {"perp", 0x22A5},
                {"cdots", 0x22EF},     {"hellip", 0x2026},
            };
            QHash<QString, QString> table;
            // Several names may stand for one character, as "le" and "leq" do for 0x2264; the
            // names themselves must differ, since a later entry would replace an earlier one.
            for (const Entry& entry : entries)
            {
                const char32_t code = entry.code;
                table.insert(QString::fromLatin1(entry.name), QString::fromUcs4(&code, 1));
            }
            return table;
        }();
        return characters.value(name);
    }
};

// Text as MathML reads it: leading and trailing blanks dropped, inner runs of blanks made one.
QString CollapsedText(const QString& text)
{
    return text.simplified();
}

class Reader
{
public:
    explicit Reader(const QString& text) : mXml(text) { mXml.setEntityResolver(&mResolver); }

    std::unique_ptr<MmlNode> Read(QString& error)
    {
        // This row stays at the bottom of mOpen for the whole read, so there is a parent for the
        // outermost element and mOpen.back() is valid at every token.
        auto root = std::make_unique<MmlNode>(Mml::MrowNode, MmlAttributeMap());
        root->setInferredRow(true);
        mOpen.push_back(root.get());
        while (!mXml.atEnd())
        {
            switch (mXml.readNext())
            {
            case QXmlStreamReader::StartElement:
                if (!Start(error))
                    return nullptr;
                break;
            case QXmlStreamReader::EndElement:
                End();
                break;
            case QXmlStreamReader::Characters:
                // One run of text can arrive in several tokens, for instance around a comment, so
                // it is gathered until the next tag.
                mPendingText += mXml.text();
                break;
            default:
                // Comments, processing instructions and a DTD carry no content; an entity the reader
                // cannot resolve is left out.
                break;
            }
        }
        if (mXml.hasError())
        {
            error = mXml.errorString();
            return nullptr;
        }
        return root;
    }

    // After a successful read these give the end of the text, after a failed one the place where
    // reading stopped.
    int Line() const { return int(mXml.lineNumber()); }
    int Column() const { return int(mXml.columnNumber()); }

private:
    void FlushText()
    {
        const QString text = CollapsedText(mPendingText);
        mPendingText.clear();
        // Blank text between tags makes no node. Otherwise the indentation before a first child
        // element would make its parent count as text-led.
        if (!text.isEmpty())
            mOpen.back()->appendChild(std::make_unique<MmlNode>(Mml::TextNode, MmlAttributeMap(), text));
    }

    bool Start(QString& error)
    {
        // Text that stands before this element must become a child of the parent first, to keep
        // the order of the input.
        FlushText();
        // mOpen also counts the reader's own row: with 200 elements open it holds 201 entries, so
        // the 201st nested element is refused. The limit also bounds the recursion in _toString
        // and in the destructor of the nodes.
        if (int(mOpen.size()) > MmlDocument::kMaxDepth)
        {
            error = QStringLiteral("The equation is nested too deeply");
            mXml.raiseError(error);
            return false;
        }
        MmlAttributeMap attributes;
        // Attributes go in by local name, without prefix. Namespace declarations are not among
        // them, as the stream reader reports those separately; toString writes its own.
        for (const QXmlStreamAttribute& attribute : mXml.attributes())
            attributes.insert(attribute.name().toString(), attribute.value().toString());
        auto node = std::make_unique<MmlNode>(Mml::TypeOfElement(mXml.name().toString()), attributes);
        // Taken before the move below, which leaves the unique pointer empty.
        MmlNode* added = node.get();
        mOpen.back()->appendChild(std::move(node));
        mOpen.push_back(added);
        return true;
    }

    void End()
    {
        // The pending text belongs to the element being closed, so it is added before that element
        // leaves mOpen.
        FlushText();
        MmlNode* node = mOpen.back();
        mOpen.pop_back();
        // Only at the end tag is the number of children known. A square root over "a", "+" and "b"
        // gets one inferred row holding the three, while a root over "a" alone keeps its single
        // child directly.
        if (Mml::HasInferredRow(node->nodeType()) && node->childCount() > 1)
        {
            auto row = std::make_unique<MmlNode>(Mml::MrowNode, MmlAttributeMap());
            row->setInferredRow(true);
            node->wrapChildrenIn(std::move(row));
        }
    }

    QXmlStreamReader mXml;
    // The stream reader holds just a pointer to the resolver and does not own it, so the two live
    // side by side here.
    MathCharacterResolver mResolver;
    // The path from the reader's row to the innermost open element. The pointers do not own; each
    // node belongs to its parent in the tree.
    std::vector<MmlNode*> mOpen;
    QString mPendingText;
};

// Nodes that get no tags of their own on output. _toString still goes into them, so their child
// elements appear in their place: a "mi" inside the unknown "math" is written directly under the
// new math element.
bool IsSkipped(const MmlNode* node)
{
    const Mml::NodeType type = node->nodeType();
    return type == Mml::TextNode || type == Mml::MfencedNode || type == Mml::UnknownNode ||
           (type == Mml::MrowNode && node->isInferredRow());
}

void WriteAttributes(QXmlStreamWriter& writer, const MmlNode* node)
{
    const MmlAttributeMap& attributes = node->attributes();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        writer.writeAttribute(it.key(), it.value());
}
} // namespace

MmlDocument::MmlDocument() = default;

MmlDocument::~MmlDocument() = default;

void MmlDocument::clear()
{
    mRootNode.reset();
}

bool MmlDocument::setContent(const QString& text, QString* errorMsg, int* errorLine, int* errorColumn)
{
    clear();
    QString error;
    int line = 0;
    int column = 0;
    // The stream reader compares each attribute with every one before it on its element, and expands an
    // entity with a value at every reference; the text is measured before it sees it.
    const ZXmlShape::Refusal refusal =
        text.size() > kMaxTextLength
            ? ZXmlShape::Refusal()
            : ZXmlShape::Check(text, {std::numeric_limits<int>::max(), kMaxAttributes, kMaxTextLength});
    if (text.size() > kMaxTextLength)
    {
        error = QStringLiteral("The equation is too long");
    }
    else if (!refusal.problem.isNull())
    {
        error = QStringLiteral("The equation holds %1").arg(refusal.problem);
        line = refusal.line;
        column = refusal.column;
    }
    else
    {
        Reader reader(text);
        // Read gives back a null pointer on any error, so a partly built tree is never kept.
        mRootNode = reader.Read(error);
        // Set on success too, so a caller must judge by the return value and not by a line other
        // than 0.
        line = reader.Line();
        column = reader.Column();
    }
    if (errorMsg != nullptr)
        *errorMsg = error;
    if (errorLine != nullptr)
        *errorLine = line;
    if (errorColumn != nullptr)
        *errorColumn = column;
    return mRootNode != nullptr;
}

QString MmlDocument::toString() const
{
    if (!mRootNode)
        return QString();
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeStartElement(kPrefix + QStringLiteral("math"));
    // The prefixes are part of the plain element names given to the writer, so the namespaces they
    // need are declared here as ordinary attributes.
    writer.writeAttribute(QStringLiteral("xmlns:mml"), kMathMLNamespace);
    writer.writeAttribute(QStringLiteral("xmlns:m"), kOfficeMathNamespace);
    _toString(writer, mRootNode.get());
    writer.writeEndElement();
    return text;
}

void MmlDocument::_toString(QXmlStreamWriter& writer, const MmlNode* node) const
{
    if (node == nullptr || node->nodeType() == Mml::TextNode)
        return;
    for (const MmlNode* child = node->firstChild(); child != nullptr; child = child->nextSibling())
    {
        // A text-led node is written whole by MmlNodeTypeToDom.
        const bool opens = !IsSkipped(child) && !child->isTextLed();
        if (opens)
            writer.writeStartElement(kPrefix + child->elementName());
        // Attributes can be written only straight after the start tag, so this comes before the
        // children.
        if (!IsSkipped(child))
            MmlNodeTypeToDom(writer, child);
        // A text node writes nothing in this call, so the text of a text-led child does not appear
        // twice.
        _toString(writer, child);
        if (opens)
            writer.writeEndElement();
    }
}

void MmlNodeTypeToDom(QXmlStreamWriter& writer, const MmlNode* node)
{
    if (node == nullptr)
        return;
    if (!node->isTextLed())
    {
        WriteAttributes(writer, node);
        return;
    }
    writer.writeStartElement(kPrefix + node->elementName());
    WriteAttributes(writer, node);
    // The writer escapes markup characters, so an operator read as "<" goes out as "&lt;" again.
    writer.writeCharacters(node->childTexts());
    writer.writeEndElement();
}
