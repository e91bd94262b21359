#include "FuzzTarget.h"

#include "ASTNode.h"
#include "DomUtils.h"
#include "ExpressionResultInfo.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcSaveOpenHelper.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcStringGenerator.h"

#include <QDomDocument>
#include <QString>

namespace
{
QByteArray Written(ZCalcSaveOpenHelper& helper, ASTNode* root)
{
    QDomDocument document;
    QDomElement expression = document.createElement(QStringLiteral("Expression"));
    document.appendChild(expression);
    helper.SaveAbstractSyntaxTree(expression, root);
    return DomUtils::ToByteArray(document, -1);
}
} // namespace

// One "Expression" element of a document as the reader of saved trees meets it. Its "RulesVersion" attribute
// (1.0 when absent) picks the rules, its "UsesDC" attribute against the current setting the conversion of
// number texts. Every input starts with an empty document scope; the whole calculator is reset now and then.
// A tree that was read is written and read again without conversion until its writing settles, at once or
// after one more reading.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    static int inputs = 0;
    if (!ZCalcManager::Instance())
        ZCalcManager::Start(nullptr);
    if (inputs++ % 4096 == 0)
        ZCalcManager::Instance()->Reset();
    ZCalcManager::Instance()->GetDocumentContainer()->GetSymbolTable()->ClearSymbols();
    ZCalcParser* parser = ZCalcManager::Instance()->GetCalcParserObject();

    QDomDocument document;
    QDomElement expression = KavriFuzz::ParseRoot(data, size, document);
    if (expression.isNull())
        return 0;
    bool ok = false;
    double rules = expression.attribute(QStringLiteral("RulesVersion")).toDouble(&ok);
    if (!ok)
        rules = 1.0;
    ZCalcSaveOpenHelper helper(parser, ZCalcParserLib::DocumentScope, rules);
    helper.SetConversionState(expression.attribute(QStringLiteral("UsesDC")) == QStringLiteral("TRUE"),
                              (size & 1) != 0);
    ASTNode* root = nullptr;
    helper.OpenAbstractSyntaxTree(expression, &root);
    if (!root)
        return 0;
    if (ZCalcNodeHelper::ExceedsDepth(root, ZCalcParserLib::MaxTreeDepth))
        KavriFuzz::Fail("a tree deeper than the parser allows");

    ExpressionResultInfo info;
    ZCalcStringGenerator generator(parser->GetConfigurationInfo(), root, &info, (size & 2) != 0, false, false,
                                   false, false);
    generator.SetLanguageTexts(ZCalcManager::Instance());
    QString text;
    generator.GenerateInfixString(text);
    ZCalcNodeHelper::DestroyCalcNode(ZCalcNodeHelper::RecCloneCalcNode(root), true);

    // A name that resolves only once written (an unresolved reference without "Name" comes back as the
    // scope's "Unknown") may change the second reading; from then on writing and reading agree.
    QByteArray written = Written(helper, root);
    QByteArray previous;
    for (int pass = 0; pass < 2; ++pass)
    {
        QDomDocument again;
        if (!again.setContent(written))
            KavriFuzz::Fail("a written tree that is no XML");
        QDomElement rewritten = again.documentElement();
        ZCalcSaveOpenHelper reader(parser, ZCalcParserLib::DocumentScope, 1.1);
        ASTNode* reread = nullptr;
        reader.OpenAbstractSyntaxTree(rewritten, &reread);
        if (!reread)
            KavriFuzz::Fail("a written tree that does not read back");
        previous = written;
        written = Written(reader, reread);
        ZCalcNodeHelper::DestroyCalcNode(reread, true);
    }
    if (written != previous)
        KavriFuzz::Fail("a tree that keeps reading back as another");
    ZCalcNodeHelper::DestroyCalcNode(root, true);
    return 0;
}
