#include "ZXmlShape.h"

#include <QDomDocument>
#include <QDomNamedNodeMap>

#include <gtest/gtest.h>

namespace
{
// What the toolkit's tree builder made of a text: its depth of elements, the most attributes on one
// element and every node below the document, attributes included.
struct BuiltShape
{
    int depth = 0;
    int attributes = 0;
    qint64 nodes = 0;
};

BuiltShape ShapeOf(const QDomDocument& document)
{
    BuiltShape shape;
    QList<QPair<QDomNode, int>> open{{document, 0}};
    while (!open.isEmpty())
    {
        const QPair<QDomNode, int> at = open.takeLast();
        for (QDomNode child = at.first.firstChild(); !child.isNull(); child = child.nextSibling())
        {
            ++shape.nodes;
            const int depth = at.second + (child.isElement() ? 1 : 0);
            shape.depth = std::max(shape.depth, depth);
            if (child.isElement())
            {
                const int count = child.attributes().count();
                shape.attributes = std::max(shape.attributes, count);
                shape.nodes += count;
            }
            open.append({child, depth});
        }
    }
    return shape;
}

ZXmlShape::Limits LimitsOf(const BuiltShape& shape)
{
    return {shape.depth, shape.attributes, shape.nodes};
}
} // namespace

// Whatever the markup hides in quotes, comments, sections and a document type, the scan counts no less than
// the tree holds: one less than what was built, in each measure, is refused.
TEST(ZXmlShapeTest, NeverCountsLessThanTheTreeBuilderBuilds)
{
    struct Row
    {
        const char* text;
        bool wellFormed;
    };
    const Row rows[] = {
        {"<?xml version=\"1.0\"?><r a=\"1\" b='2'><s/><s c=\"x\">text</s></r>", true},
        {"<r a=\"&gt;&#60;s/>\" b='\"/>'><s/></r>", true},
        {"<r><!-- <s><s><s> --><![CDATA[<s><s>]]><?pi <s> ?><s>t<u/>t</s></r>", true},
        {"<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r a CDATA \"]>\"><!-- ]> --><?p ]>?>]><r><s><s/></s></r>",
         true},
        {"<r>a&amp;b&#60;&lt;&unknown;c&other;</r>", true},
        {"<r>\n  <s>  </s>\n  <s>\n  </s>\n</r>", true},
        // Past the first fault nothing is built, and the scan may count more than there is.
        {"<r><s></s></r></r></r><t><t><t/></t></t>", false},
        {"<r><s/><t a=\"<u/>\"><u/></t></r>", false},
    };
    for (const Row& row : rows)
    {
        const char* text = row.text;
        SCOPED_TRACE(text);
        QDomDocument document;
        document.setContent(QString::fromUtf8(text));
        const BuiltShape built = ShapeOf(document);
        ASSERT_GT(built.nodes, 0);
        const QString xml = QString::fromUtf8(text);
        if (row.wellFormed)
        {
            EXPECT_TRUE(ZXmlShape::Check(xml, LimitsOf(built)).problem.isNull());
        }
        for (int measure = 0; measure < 3; ++measure)
        {
            ZXmlShape::Limits limits = LimitsOf(built);
            if (measure == 0)
                --limits.maxDepth;
            else if (measure == 1)
                --limits.maxAttributes;
            else
                --limits.maxNodes;
            if (measure == 1 && built.attributes == 0)
                continue;
            EXPECT_FALSE(ZXmlShape::Check(xml, limits).problem.isNull()) << "measure " << measure;
        }
    }
}

TEST(ZXmlShapeTest, ARefusalSaysWhyAndWhereTheScanStopped)
{
    struct Row
    {
        const char* name;
        QString text;
        const char* problem;
        int line;
        int column;
    };
    const ZXmlShape::Limits limits{2, 2, 10};
    const Row rows[] = {
        {"nesting", "<r>\n <s>\n  <t>", "nested deeper than 2 levels", 3, 5},
        {"attributes", "<r a='1'\nb='2' c='3' d='4'>", "more than 2 attributes", 2, 11},
        {"nodes", "<r>" + QString("<s/>").repeated(20) + "</r>", "more than 10 elements", 1, 41},
        {"entity declaration", "<!DOCTYPE r [\n<! entity e 'x'>]><r/>", "an entity declared with a value", 2,
         2},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p \"&#60;!ENTITY e 'x'>\"> %p;]><r/>",
         "an entity declared with a value", 1, 15},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const ZXmlShape::Refusal refusal = ZXmlShape::Check(row.text, limits);
        EXPECT_TRUE(refusal.problem.contains(QLatin1String(row.problem))) << qPrintable(refusal.problem);
        EXPECT_EQ(refusal.line, row.line);
        EXPECT_EQ(refusal.column, row.column);
    }
}

// An external entity is never fetched: its declaration is no refusal.
TEST(ZXmlShapeTest, AnExternalEntityIsNoRefusal)
{
    const ZXmlShape::Limits limits{8, 8, 64};
    EXPECT_TRUE(
        ZXmlShape::Check("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\"><!ENTITY % p PUBLIC "
                         "'-//x' 'y.dtd'>]><r>&e;</r>",
                         limits)
            .problem.isNull());
}
