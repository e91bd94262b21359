/*
 * Turns settings objects into DOM elements and back, and turns whole documents into UTF-8 text and
 * back. Setters go through SetAttribute, which records each name in its element; DocumentWriter
 * later asks AttributeOrder for that record, so equal documents give equal bytes. Incoming text is
 * measured against limits before a tree is built from it. The paired Write and Read methods share
 * the attribute names below, and a Read method that returns false may already have changed its
 * target.
 */
#include "DomUtils.h"

#include "ZCheckListWithStateType.h"
#include "ZNumberFormatter.h"
#include "ZXmlShape.h"

#include <QDomDocument>
#include <QDomNamedNodeMap>
#include <QIODevice>
#include <algorithm>
#include <functional>

const QString DomUtils::TrueText = QStringLiteral("TRUE");
const QString DomUtils::FalseText = QStringLiteral("FALSE");
const QString DomUtils::NameText = QStringLiteral("Name");
const QString DomUtils::IndexText = QStringLiteral("Index");
const QString DomUtils::EnabledText = QStringLiteral("Enabled");
const QString DomUtils::LeftText = QStringLiteral("Left");
const QString DomUtils::TopText = QStringLiteral("Top");
const QString DomUtils::WidthText = QStringLiteral("Width");
const QString DomUtils::HeightText = QStringLiteral("Height");
const QString DomUtils::XText = QStringLiteral("X");
const QString DomUtils::YText = QStringLiteral("Y");

namespace
{
// These names are the stored format itself: writer and reader both use them, so changing one makes
// the reader miss that attribute in documents already written.
const QString kOutputFormatMode = QStringLiteral("OutputFormatMode");
const QString kFixedDecimals = QStringLiteral("FixedDecimals");
const QString kSignificantFigures = QStringLiteral("SignificantFigures");
const QString kEngineeringNotation = QStringLiteral("EngineeringNotation");
const QString kScientificNotation = QStringLiteral("ScientificNotation");
const QString kRangeLower = QStringLiteral("RangeLower");
const QString kRangeUpper = QStringLiteral("RangeUpper");
const QString kResolution = QStringLiteral("Resolution");
const QString kSNThresholdAllowed = QStringLiteral("SNThresholdAllowed");
const QString kSNLowerExponent = QStringLiteral("SNLowerExponent");
const QString kSNUpperExponent = QStringLiteral("SNUpperExponent");
const QString kZLThresholdAllowed = QStringLiteral("ZLThresholdAllowed");
const QString kZLLowerValue = QStringLiteral("ZLLowerValue");
const QString kZLUpperValue = QStringLiteral("ZLUpperValue");

const QString kNumberOfNames = QStringLiteral("NumberOfNames");
const QString kCheckedItem = QStringLiteral("CheckedItem");
const QString kIsChecked = QStringLiteral("IsChecked");

// A missing attribute gives an empty text, which toInt turns into 0 with ok false, the same result
// as for text that is no integer, such as "2.5".
int ReadInt(const QDomElement& element, const QString& name, bool& ok)
{
    return element.attribute(name).toInt(&ok, 10);
}

double ReadDouble(const QDomElement& element, const QString& name, bool& ok)
{
    return element.attribute(name).toDouble(&ok);
}

// The attribute order lives in the element's node value, which the DOM leaves unused for elements:
// it travels with clones and imports, and neither the toolkit's writer nor any reader sees it. A blank
// separates the names because no XML name contains one.
const QChar kOrderSeparator = QLatin1Char(' ');

// Selects which characters AppendXmlText replaces by references. Text covers markup characters and
// CR; Attribute adds the double quote, LF and tab, which may stand as they are in element text.
enum class Escape
{
    None, // comments, CDATA and processing instructions, which have no escapes
    Text,
    Attribute
};

// Characters XML cannot carry at all (most control characters, lone surrogates, U+FFFE and U+FFFF)
// become U+FFFD, so that the file can always be read back.
QString& AppendXmlText(QString& out, const QString& text, Escape escape)
{
    const int size = text.size();
    for (int i = 0; i < size; ++i)
    {
        const QChar c = text.at(i);
        // A complete surrogate pair is one valid character and is copied whole. Without this
        // branch each half would fail the surrogate test below and turn into U+FFFD.
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
        {
            out += c;
            out += text.at(++i);
            continue;
        }
        const ushort u = c.unicode();
        if (escape != Escape::None)
        {
            const bool attribute = escape == Escape::Attribute;
            const char* entity = nullptr;
            switch (u)
            {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                // Outside attributes the entity stays null, so the quote falls through to the
                // check below and is written unchanged; LF and tab work the same way.
                entity = attribute ? "&quot;" : nullptr;
                break;
            // A parser turns a bare CR into LF, and line breaks and tabs in attributes into blanks.
            case '\r':
                entity = "&#13;";
                break;
            case '\n':
                entity = attribute ? "&#10;" : nullptr;
                break;
            case '\t':
                entity = attribute ? "&#9;" : nullptr;
                break;
            default:
                break;
            }
            if (entity)
            {
                out += QLatin1String(entity);
                continue;
            }
        }
        // Only characters that were not replaced by a reference get here. A CR therefore arrives
        // only with Escape::None, where it cannot be escaped and is kept as it is.
        const bool allowed =
            u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xFFFD && !c.isSurrogate());
        out += allowed ? c : QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// Serializes a document depth first into mOut. A negative mIndent puts no line breaks between
// nodes, 0 gives line breaks without indentation, and a positive value gives both.
class DocumentWriter
{
public:
    explicit DocumentWriter(int indent) : mIndent(indent) {}

    QByteArray Write(const QDomDocument& document)
    {
        // Assigns rather than appends, so a second Write on the same writer does not carry over
        // the earlier output.
        mOut = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        EndLine();
        for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling())
        {
            // The declaration above stands for any the document holds: the bytes are UTF-8 whatever it says.
            if (node.isProcessingInstruction() &&
                node.toProcessingInstruction().target() == QLatin1String("xml"))
                continue;
            WriteNode(node, 0);
            EndLine();
        }
        return mOut.toUtf8();
    }

private:
    void EndLine()
    {
        if (mIndent >= 0)
            mOut += QLatin1Char('\n');
    }

    void Indent(int depth)
    {
        // With an indent of 4, a node at depth 2 gets 8 blanks. The guard also keeps a negative
        // indent from reaching the QString length.
        if (mIndent > 0)
            mOut += QString(mIndent * depth, QLatin1Char(' '));
    }

    void WriteNode(const QDomNode& node, int depth)
    {
        switch (node.nodeType())
        {
        case QDomNode::ElementNode:
            WriteElement(node.toElement(), depth);
            break;
        case QDomNode::TextNode:
            AppendXmlText(mOut, node.nodeValue(), Escape::Text);
            break;
        case QDomNode::CDATASectionNode:
        {
            // "]]>" cannot stand inside a section: it is split across two.
            QString body;
            // Unfit characters are replaced first, and the split is applied to the result. For
            // example, "a]]>b" becomes one section holding "a]]" and a second holding ">b", which
            // together give back the same characters.
            AppendXmlText(body, node.nodeValue(), Escape::None);
            mOut += QLatin1String("<![CDATA[") +
                    body.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>")) +
                    QLatin1String("]]>");
            break;
        }
        case QDomNode::CommentNode:
            WriteComment(node.nodeValue());
            break;
        case QDomNode::ProcessingInstructionNode:
        {
            const QDomProcessingInstruction instruction = node.toProcessingInstruction();
            mOut += QLatin1String("<?") + instruction.target();
            if (!instruction.data().isEmpty())
                AppendXmlText(mOut += QLatin1Char(' '), instruction.data(), Escape::None);
            mOut += QLatin1String("?>");
            break;
        }
        case QDomNode::EntityReferenceNode:
            // The reference is written by name and not expanded, so it stays a reference in the
            // output.
            mOut += QLatin1Char('&') + node.nodeName() + QLatin1Char(';');
            break;
        case QDomNode::DocumentTypeNode:
            WriteDocumentType(node.toDocumentType());
            break;
        // Other node kinds produce no output.
        default:
            break;
        }
    }

    void WriteComment(const QString& text)
    {
        // A comment may hold neither "--" nor end in "-".
        QString body;
        AppendXmlText(body, text, Escape::None);
        // One pass is not enough, because replacements do not overlap: "---" first becomes "- --",
        // which still holds a pair, and only the second pass gives "- - -". The text read back
        // thus differs from the original by the added blanks.
        while (body.contains(QLatin1String("--")))
            body.replace(QLatin1String("--"), QLatin1String("- -"));
        // A hyphen at the end would join the closing mark and form the forbidden pair again.
        if (body.endsWith(QLatin1Char('-')))
            body += QLatin1Char(' ');
        mOut += QLatin1String("<!--") + body + QLatin1String("-->");
    }

    void WriteDocumentType(const QDomDocumentType& type)
    {
        // XML wants a system identifier after a public one, so the PUBLIC form writes both, while
        // SYSTEM is used only when there is no public identifier.
        mOut += QLatin1String("<!DOCTYPE ") + type.name();
        if (!type.publicId().isEmpty())
            mOut += QLatin1String(" PUBLIC \"") + type.publicId() + QLatin1String("\" \"") + type.systemId() +
                    QLatin1Char('"');
        else if (!type.systemId().isEmpty())
            mOut += QLatin1String(" SYSTEM \"") + type.systemId() + QLatin1Char('"');
        if (!type.internalSubset().isEmpty())
            mOut += QLatin1String(" [") + type.internalSubset() + QLatin1Char(']');
        mOut += QLatin1Char('>');
    }

    void WriteElement(const QDomElement& element, int depth)
    {
        mOut += QLatin1Char('<') + element.tagName();
        // Iterating over AttributeOrder instead of the element's own attribute map makes the
        // output repeatable from one run to the next.
        for (const QString& name : DomUtils::AttributeOrder(element))
        {
            mOut += QLatin1Char(' ') + name + QLatin1String("=\"");
            AppendXmlText(mOut, element.attribute(name), Escape::Attribute);
            mOut += QLatin1Char('"');
        }
        if (!element.hasChildNodes())
        {
            mOut += QLatin1String("/>");
            return;
        }
        mOut += QLatin1Char('>');
        // Line breaks and indentation beside text would become part of it.
        bool holdsText = false;
        // A single text, CDATA or entity reference child switches off the layout for all children
        // of this element, since a break next to any of them would be read back as content. Nested
        // elements decide again for themselves when WriteElement reaches them.
        for (QDomNode child = element.firstChild(); !child.isNull() && !holdsText;
             child = child.nextSibling())
            holdsText = child.isText() || child.isCDATASection() || child.isEntityReference();
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        {
            if (!holdsText)
            {
                EndLine();
                Indent(depth + 1);
            }
            // The depth grows even when no layout is written here, so a nested element that does
            // break its lines is indented by its true level.
            WriteNode(child, depth + 1);
        }
        if (!holdsText)
        {
            EndLine();
            Indent(depth);
        }
        mOut += QLatin1String("</") + element.tagName() + QLatin1Char('>');
    }

    const int mIndent;
    QString mOut;
};
} // namespace

// Appends the name to the blank-separated list in the node value unless it is already there.
// Setting Left, Top and then Left again leaves "Left Top": a changed value keeps its first
// position.
void DomUtils::RecordAttributeOrder(QDomElement& element, const QString& name)
{
    if (element.isNull())
        return;
    const QString order = element.nodeValue();
    if (order.split(kOrderSeparator, Qt::SkipEmptyParts).contains(name))
        return;
    element.setNodeValue(order.isEmpty() ? name : order + kOrderSeparator + name);
}

// Builds the order from two groups: recorded names first, then the remaining attributes sorted.
// With "Top Left" recorded and the attributes A, B, Left and Top present, the result is Top, Left,
// A, B. An element with no record, such as one just parsed, comes out wholly sorted.
QStringList DomUtils::AttributeOrder(const QDomElement& element)
{
    QStringList names;
    for (const QString& name : element.nodeValue().split(kOrderSeparator, Qt::SkipEmptyParts))
    {
        // The record is not updated when an attribute is removed, so names that the element no
        // longer has are dropped here; otherwise the writer would emit them with empty values.
        if (element.hasAttribute(name))
            names.append(name);
    }
    QStringList others;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i)
    {
        const QString name = attributes.item(i).nodeName();
        if (!names.contains(name))
            others.append(name);
    }
    // The map's own order is not stable, so these names need sorting to give the same output each
    // time.
    std::sort(others.begin(), others.end());
    return names + others;
}

bool DomUtils::SetContent(QDomDocument& document, const QByteArray& text, QString* problem, int* line,
                          int* column, int maxDepth)
{
    // Clearing comes first so that a refusal below leaves an empty document and not the previous
    // content.
    document.clear();
    // What is measured is what the tree is built from: the text decoded once, as the toolkit's reader would.
    const QString decoded = ZXmlShape::Decode(text);
    // The check must run before setContent, because building the tree is the very step that could
    // exhaust the stack or memory. Only maxDepth can be chosen by the caller; the attribute and
    // node limits are fixed.
    const ZXmlShape::Refusal refusal =
        ZXmlShape::Check(decoded, {maxDepth, MaxAttributesPerElement, qint64(MaxNodes)});
    // A null problem means the text passed. From there the toolkit's reader decides the result and
    // fills in problem, line and column itself.
    if (refusal.problem.isNull())
        return document.setContent(decoded, problem, line, column);
    if (problem != nullptr)
        *problem = refusal.problem;
    if (line != nullptr)
        *line = refusal.line;
    if (column != nullptr)
        *column = refusal.column;
    return false;
}

bool DomUtils::SetContent(QDomDocument& document, QIODevice* device, QString* problem, int* line, int* column,
                          int maxDepth)
{
    if (device == nullptr || !device->isReadable())
    {
        document.clear();
        if (problem != nullptr)
            *problem = QStringLiteral("the device is not readable");
        return false;
    }
    // Reads from the device's current position to its end, holding all of it in memory before
    // anything is measured.
    return SetContent(document, device->readAll(), problem, line, column, maxDepth);
}

QByteArray DomUtils::ToByteArray(const QDomDocument& document, int indent)
{
    return DocumentWriter(indent).Write(document);
}

// Gives the writers the element to fill. QDomElement is a handle to a shared node, so with an
// empty name the returned copy still writes into the parent itself. A null parent yields a null
// element, which the callers test before setting anything.
QDomElement DomUtils::WriteSetup(QDomElement& parent, const QString& name)
{
    if (name.isEmpty())
    {
        return parent;
    }
    if (parent.isNull())
    {
        return QDomElement();
    }
    // The child is created by the parent's own document, since a DOM node belongs to the document
    // that made it.
    QDomElement child = parent.ownerDocument().createElement(name);
    parent.appendChild(child);
    return child;
}

bool DomUtils::WriteBool(QDomElement& element, const QString& name, bool value)
{
    if (name.isEmpty() || element.isNull())
    {
        return false;
    }
    SetAttribute(element, name, value ? TrueText : FalseText);
    return true;
}

bool DomUtils::ReadBool(QDomElement& element, const QString& name, bool& value)
{
    if (element.isNull() || name.isEmpty())
    {
        return false;
    }
    // A missing attribute and an empty one both read as empty text, so they cannot be told apart
    // and both leave value alone.
    const QString text = element.attribute(name);
    if (text.isEmpty())
    {
        return false;
    }
    // The comparison is case-sensitive: "TRUE" and "1" give true, and any other non-empty text
    // gives false while the method still reports success.
    value = (text == TrueText || text == QLatin1String("1"));
    return true;
}

// Stores the formatter as attributes of one element. ReadNumberFormatter gives up at the first
// attribute it cannot read, so each one it asks for has to be written here.
bool DomUtils::WriteNumberFormatter(QDomElement& parent, const QString& name,
                                    const ZNumberFormatter& formatter)
{
    QDomElement element = WriteSetup(parent, name);
    if (element.isNull())
    {
        return false;
    }
    double lower = 0.0;
    double upper = 0.0;
    formatter.GetAllowedRanges(lower, upper);
    double zeroLower = 0.0;
    double zeroUpper = 0.0;
    formatter.GetZeroLevelThresholds(zeroLower, zeroUpper);

    // Flags are stored as 1 or 0 and not through WriteBool, because the reader parses them as
    // integers and would fail on "TRUE".
    SetAttribute(element, kOutputFormatMode, qlonglong(formatter.GetNumericOutputFormatMode()));
    SetAttribute(element, kFixedDecimals, qlonglong(formatter.GetFixedPrecision()));
    SetAttribute(element, kSignificantFigures, qlonglong(formatter.GetSignificantFigures()));
    SetAttribute(element, kEngineeringNotation, qlonglong(formatter.GetEngineeringNotationDecimals()));
    SetAttribute(element, kScientificNotation, qlonglong(formatter.GetScientificNotationDigitsCount()));
    SetAttribute(element, kRangeLower, lower);
    SetAttribute(element, kRangeUpper, upper);
    SetAttribute(element, kResolution, formatter.GetAccuracy());
    SetAttribute(element, kSNThresholdAllowed,
                 qlonglong(formatter.GetAllowAutoTransitionToScientificNotation() ? 1 : 0));
    SetAttribute(element, kSNLowerExponent,
                 qlonglong(formatter.GetLowerScientificTransitionThresholdExponent()));
    SetAttribute(element, kSNUpperExponent,
                 qlonglong(formatter.GetUpperScientificTransitionThresholdExponent()));
    SetAttribute(element, kZLThresholdAllowed, qlonglong(formatter.GetAllowZeroThresholdDetection() ? 1 : 0));
    SetAttribute(element, kZLLowerValue, zeroLower);
    SetAttribute(element, kZLUpperValue, zeroUpper);
    return true;
}

// Restores the formatter in steps, setting each value as soon as it is read. A false result after
// the mode has been set therefore leaves the formatter partly changed; a missing element or an
// unknown mode leaves it untouched.
bool DomUtils::ReadNumberFormatter(QDomElement& parent, const QString& name, ZNumberFormatter& formatter)
{
    if (name.isEmpty())
    {
        return false;
    }
    const QDomElement element = parent.firstChildElement(name);
    // A missing element must not turn the formatter scientific the way a missing attribute does.
    if (element.isNull())
    {
        return false;
    }

    bool ok = false;
    // When the mode cannot be read it is 0 with ok false. The range test below applies only to a
    // mode that was read, so this 0 still reaches the setter before the method returns false.
    const int mode = ReadInt(element, kOutputFormatMode, ok);
    // Modes outside the known ones are not stored: the enumeration has no such values.
    if (ok && (mode < ZNumberFormatter::ScientificNotationMode ||
               mode > ZNumberFormatter::DateTimeMillisecondsMode))
    {
        return false;
    }
    // Remembered because the formatter is given the scientific mode instead, and the choice of the
    // digits attribute further down still depends on what was stored.
    const bool wasEngineering = (mode == ZNumberFormatter::EngineeringNotationMode);
    formatter.SetNumericOutputFormatMode(wasEngineering
                                             ? ZNumberFormatter::ScientificNotationMode
                                             : static_cast<ZNumberFormatter::NumericOutputFormatMode>(mode));
    if (!ok)
    {
        return false;
    }

    // Each value is set even when it cannot be read (as 0), and the first that cannot ends the reading.
    const auto readInt = [&](const QString& attribute, const std::function<void(int)>& set)
    {
        set(ReadInt(element, attribute, ok));
        // The same ok is overwritten by each read, so this is the outcome of the attribute just
        // handled.
        return ok;
    };
    const auto readDouble = [&](const QString& attribute, const std::function<void(double)>& set)
    {
        set(ReadDouble(element, attribute, ok));
        return ok;
    };
    ZNumberFormatter& f = formatter;
    // An engineering formatter comes back scientific with as many digits as it had decimals.
    const QString& scientificDigits = wasEngineering ? kEngineeringNotation : kScientificNotation;
    // The && chain runs left to right and stops at the first failure. If RangeLower is unreadable,
    // the four integers before it are already set, the lower range becomes 0, and everything from
    // RangeUpper on keeps its former value. For a stored engineering mode with EngineeringNotation
    // 3 and ScientificNotation 6, the scientific digits become 3 and the 6 is not read.
    return readInt(kFixedDecimals, [&f](int v) { f.SetFixedPrecision(v); }) &&
           readInt(kSignificantFigures, [&f](int v) { f.SetSignificantFigures(v); }) &&
           readInt(kEngineeringNotation, [&f](int v) { f.SetEngineeringNotationDecimals(v); }) &&
           readInt(scientificDigits, [&f](int v) { f.SetScientificNotationDigitsCount(v); }) &&
           readDouble(kRangeLower, [&f](double v) { f.SetAllowedRangeLower(v); }) &&
           readDouble(kRangeUpper, [&f](double v) { f.SetAllowedRangeUpper(v); }) &&
           readDouble(kResolution, [&f](double v) { f.SetAccuracy(v); }) &&
           readInt(kSNThresholdAllowed,
                   [&f](int v) { f.SetAllowAutoTransitionToScientificNotation(v != 0); }) &&
           readInt(kSNLowerExponent,
                   [&f](int v) { f.SetScientificNotationExponentLowerTransitionThreshold(v); }) &&
           readInt(kSNUpperExponent,
                   [&f](int v) { f.SetScientificNotationExponentUpperTransitionThreshold(v); }) &&
           readInt(kZLThresholdAllowed, [&f](int v) { f.SetAllowZeroThresholdDetection(v != 0); }) &&
           readDouble(kZLLowerValue, [&f](double v) { f.SetZeroLevelLowerThreshold(v); }) &&
           readDouble(kZLUpperValue, [&f](double v) { f.SetZeroLevelUpperThreshold(v); });
}

bool DomUtils::WriteCheckListWithStateType(QDomElement& parent, const QString& name,
                                           const ZCheckListWithStateType& list)
{
    QDomElement element = WriteSetup(parent, name);
    if (element.isNull())
    {
        return false;
    }
    // The count is informative only: the reader goes by the item elements it finds and does not
    // look at this number.
    SetAttribute(element, kNumberOfNames, qlonglong(list.mNames.size()));
    SetAttribute(element, EnabledText, qlonglong(list.mEnabled ? 1 : 0));
    QDomDocument document = element.ownerDocument();
    for (int i = 0; i < list.mNames.size(); ++i)
    {
        QDomElement item = document.createElement(kCheckedItem);
        SetAttribute(item, NameText, list.mNames.at(i));
        SetAttribute(item, IndexText, qlonglong(i));
        // A name without a recorded state is written as unchecked.
        SetAttribute(item, kIsChecked, qlonglong(list.mStates.value(i, false) ? 1 : 0));
        element.appendChild(item);
    }
    return true;
}

// Adds the stored items to the list without emptying it first. Names are appended in document
// order while states are stored under the written index, so the two match only when the list
// starts empty and the items stand in index order, as the writer leaves them.
bool DomUtils::ReadCheckListWithStateType(QDomElement& parent, const QString& name,
                                          ZCheckListWithStateType& list)
{
    if (name.isEmpty())
    {
        return false;
    }
    const QDomElement element = parent.firstChildElement(name);
    if (element.isNull())
    {
        return false;
    }
    // A missing or unreadable value converts to 0, so the list then comes back disabled. The same
    // conversion makes an item without IsChecked unchecked.
    list.mEnabled = element.attribute(EnabledText).toInt() != 0;
    for (QDomElement item = element.firstChildElement(kCheckedItem); !item.isNull();
         item = item.nextSiblingElement(kCheckedItem))
    {
        const int index = item.attribute(IndexText).toInt();
        list.mStates.insert(index, item.attribute(kIsChecked).toInt() != 0);
        list.mNames.append(item.attribute(NameText));
    }
    return true;
}
