#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QStringList>

class QIODevice;
class ZCheckListWithStateType;
class ZNumberFormatter;

// Attribute helpers shared by the document writers and readers.
class DomUtils
{
public:
    static const QString TrueText;
    static const QString FalseText;
    static const QString NameText;
    static const QString IndexText;
    static const QString EnabledText;
    static const QString LeftText;
    static const QString TopText;
    static const QString WidthText;
    static const QString HeightText;
    static const QString XText;
    static const QString YText;

    // Every writer sets attributes through this, so that the element remembers their order: the toolkit
    // keeps attributes in a hash whose order changes from one process to the next. Accepts whatever
    // QDomElement::setAttribute accepts and writes the same text.
    template <typename Value>
    static void SetAttribute(QDomElement& element, const QString& name, const Value& value)
    {
        element.setAttribute(name, value);
        RecordAttributeOrder(element, name);
    }
    // The element's attribute names in the order they are written: first set first, then those set
    // some other way (read from a file, say) sorted by name.
    static QStringList AttributeOrder(const QDomElement& element);
    // Building, copying, writing and freeing a tree recurse once per level of elements, so a text from
    // outside nested deeper than this would exhaust the stack. The program's own documents stay far
    // below it: a calculator tree, the deepest, is at most a few hundred levels.
    static constexpr int MaxElementDepth = 1024;
    // The program's elements carry at most some thirty attributes, whatever the document holds.
    static constexpr int MaxAttributesPerElement = 256;
    // A tree takes 200 to 500 bytes a node, so this keeps a text's tree within some 500 MB. A document's
    // "main.xml", which grows by some 100 nodes with every recorded run, has caps of its own that grow with
    // the document (the document limits of the archive library).
    static constexpr int MaxNodes = 1000000;
    // QDomDocument::setContent for text from outside: the text is first measured without building a
    // tree (ZXmlShape). One that nests deeper than maxDepth, has an element with more attributes or more
    // nodes than the limits above, or declares entities is refused with the reason, line and column, and
    // `document` stays empty; one that is not well-formed is refused by the toolkit's reader, `document`
    // keeping what came before the fault.
    static bool SetContent(QDomDocument& document, const QByteArray& text, QString* problem = nullptr,
                           int* line = nullptr, int* column = nullptr, int maxDepth = MaxElementDepth);
    // The same for what is left to read on `device`.
    static bool SetContent(QDomDocument& document, QIODevice* device, QString* problem = nullptr,
                           int* line = nullptr, int* column = nullptr, int maxDepth = MaxElementDepth);

    // The document as UTF-8 with its XML declaration, attributes in AttributeOrder; children indented
    // by indent spaces a level, or all on one line when indent is negative.
    static QByteArray ToByteArray(const QDomDocument& document, int indent);

    // A new child element of that name, or the parent itself when the name is empty.
    static QDomElement WriteSetup(QDomElement& parent, const QString& name);

    static bool WriteBool(QDomElement& element, const QString& name, bool value);
    // Leaves value untouched and returns false when the attribute is missing or empty.
    static bool ReadBool(QDomElement& element, const QString& name, bool& value);

    static bool WriteNumberFormatter(QDomElement& parent, const QString& name,
                                     const ZNumberFormatter& formatter);
    static bool ReadNumberFormatter(QDomElement& parent, const QString& name, ZNumberFormatter& formatter);

    static bool WriteCheckListWithStateType(QDomElement& parent, const QString& name,
                                            const ZCheckListWithStateType& list);
    static bool ReadCheckListWithStateType(QDomElement& parent, const QString& name,
                                           ZCheckListWithStateType& list);

private:
    static void RecordAttributeOrder(QDomElement& element, const QString& name);
};
