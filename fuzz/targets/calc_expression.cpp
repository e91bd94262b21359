#include "FuzzTarget.h"

#include "ASTNode.h"
#include "ZCalcManager.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcStringGenerator.h"

#include <QString>
#include <cstring>

// One expression as a user types it: the first byte chooses the setting (bit 0 the decimal comma, bit 1
// a working copy of the assigned symbol, bit 2 markup when the tree is written back), the text runs from the
// second byte to the first NUL. Every input starts with an empty document scope, so no symbol of an earlier
// input is seen; the whole calculator is reset now and then, which bounds the case variants of function names
// it learns.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::EnsureApplication();
    if (size == 0)
        return 0;
    static int inputs = 0;
    if (!ZCalcManager::Instance())
        ZCalcManager::Start(nullptr);
    if (inputs++ % 4096 == 0)
        ZCalcManager::Instance()->Reset();
    ZCalcManager::Instance()->GetDocumentContainer()->GetSymbolTable()->ClearSymbols();
    ZCalcParser* parser = ZCalcManager::Instance()->GetCalcParserObject();
    parser->SetUsesDecimalComma((data[0] & 1) != 0);
    const QByteArray text(reinterpret_cast<const char*>(data + 1),
                          int(strnlen(reinterpret_cast<const char*>(data + 1), size - 1)));

    parser->ClearParseState(true);
    parser->ParseFromString(text.constData(), (data[0] & 2) != 0);
    if (!parser->HasStagedExpression())
        KavriFuzz::Fail("a parse that staged nothing");
    const ExpressionResultInfo result = parser->GetStagedExpressionResultInfo();
    if (result.validity < ZCalcParserLib::Valid || result.validity > ZCalcParserLib::OutputStateInExpression)
        KavriFuzz::Fail("a validity outside the codes");
    const ZCalcParserLib::NodeType staged = parser->GetStagedExpressionType();
    const bool unparsed = staged == ZCalcParserLib::ExpressionText || staged == ZCalcParserLib::BadAssignment;
    // The validator fails parsed trees too, but unparsed text is never valid.
    if (ZCalcParserLib::IsValidExpression(result.validity) &&
        (unparsed || !parser->GetStagedExpressionRoot()))
        KavriFuzz::Fail("a valid parse staged unparsed text or nothing");
    // Later readers walk the staged tree recursively: copying, writing and freeing it must stay in bounds.
    if (ASTNode* root = parser->GetStagedExpressionRoot())
    {
        ZCalcNodeHelper::DestroyCalcNode(ZCalcNodeHelper::RecCloneCalcNode(root), true);
        ExpressionResultInfo info = result;
        ZCalcStringGenerator generator(parser->GetConfigurationInfo(), root, &info, (data[0] & 4) != 0, false,
                                       false, false, false);
        generator.SetLanguageTexts(ZCalcManager::Instance());
        QString written;
        generator.GenerateInfixString(written);
    }

    QString prepared = QString::fromUtf8(text);
    QString lhs;
    ZCalcParserLib::DelimiterUse use = ZCalcParserLib::NoDelimiter;
    parser->PreprocessExpressionString(prepared, lhs, use);
    parser->ClearParseState(true);
    return 0;
}
