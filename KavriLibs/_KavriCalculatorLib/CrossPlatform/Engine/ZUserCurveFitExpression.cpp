/*
 * Parses a curve-fit model into a private symbol table, sorts its symbols into fit parameters and
 * one independent variable, and computes y for a given x and parameter vector. ParseExpression
 * comes first, then the choice of the independent variable; EvaluateExpression tries the compiled
 * program and falls back to the tree walk. The variable list, mIndependent and the tree point at
 * the same symbols, which live in the container, so a change of the model has to update them
 * together and drop the program.
 */
#include "ZUserCurveFitExpression.h"
#include "ASTNode.h"
#include "ZCalcEvaluator.h"
#include "ZCalcExpression.h"
#include "ZCalcManager.h"
#include "ZCalcNodeArray.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcResultData.h"
#include "ZCalcRowProgram.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "ZCalcStringGenerator.h"
#include "ZCalcValidator.h"
#include "symbol.h"
#include <QtDebug>
#include <cmath>

using namespace ZCalcParserLib;

ZUserCurveFitExpression::ZUserCurveFitExpression() : mProgram(std::make_unique<ZCalcRowProgram>()) {}

ZUserCurveFitExpression::~ZUserCurveFitExpression()
{
    // The list and mIndependent point at symbols of the container, so they are emptied before it
    // goes.
    mVariables.clear();
    mIndependent = nullptr;
    mContainer.reset();
}

ZCalcExpression* ZUserCurveFitExpression::Model() const
{
    // Looked up at each call, so no expression pointer is kept that a new container would leave
    // dangling.
    ZCalcScopedExpression* slot = mContainer ? mContainer->GetScopedExpression(mExpressionIndex) : nullptr;
    return slot ? slot->GetExpression() : nullptr;
}

void ZUserCurveFitExpression::PrepareScopeContainer()
{
    ForgetProgram();
    mIndependent = nullptr;
    mVariables.clear();
    mExpressionIndex = -1;
    // A fresh table: the previous model's symbols go with the old one.
    mContainer = std::make_unique<ZCalcScopeContainer>(CurveFitScope, false);
}

void ZUserCurveFitExpression::ParseExpression(const QString& text)
{
    PrepareScopeContainer();
    ZCalcManager* manager = ZCalcManager::Instance();
    // Without a manager or parser the previous model is already gone and mExpressionIndex stays
    // -1.
    ZCalcParser* parser = manager ? manager->GetCalcParserObject() : nullptr;
    if (!parser)
        return;
    // The parser is borrowed from the calculation manager, so its scope and data column setting
    // are saved here and put back after the parse.
    const ScopeType savedScope = parser->GetCurrentScope();
    const bool savedAllowDataColumns = parser->GetAllowDataColumns();
    mContainer->SetOwner(parser);
    parser->SetCalculationContainer(CurveFitScope, mContainer.get());
    parser->SetCurrentScope(CurveFitScope);
    // A model reads no data columns.
    parser->SetAllowDataColumns(false);

    parser->ClearParseState(true);
    parser->ParseFromString(text, false);
    mExpressionIndex = parser->MoveExpressionIntoContainer(CurveFitScope);
    if (ZCalcExpression* model = Model())
    {
        // EvaluateExpression refuses a model without an evaluator, so one is made here if the
        // parse made none.
        if (!model->GetEvaluator())
            model->CreateEvaluator();
    }

    parser->ClearParseState(true);
    parser->SetCurrentScope(savedScope);
    // The parser must not keep a pointer to a container that this object may replace or delete.
    parser->SetCalculationContainer(CurveFitScope, nullptr);
    parser->SetAllowDataColumns(savedAllowDataColumns);

    // The general initialization comes first, so that the types and indices set by
    // OrganizeParameters are the ones that last.
    mContainer->InitializeSymbols(FixedValueSymbol, 0.0);
    OrganizeParameters();
}

void ZUserCurveFitExpression::OrganizeParameters()
{
    mVariables.clear();
    if (!mContainer)
        return;
    // Variables are numbered in the order the search lists them. If a*x+b is listed as a, x, b,
    // they get 0, 1 and 2, and b keeps 2 when x becomes independent, so the parameter vector needs
    // a place for x too.
    if (Model())
    {
        QList<symbol*> referenced;
        ZCalcNodeHelper::FindDescendantSymbols(Model()->GetRootNode(), referenced);
        for (symbol* sym : qAsConst(referenced))
        {
            // The built-in constants are no parameters.
            if (sym->scope == ConstantScope)
                continue;
            sym->Retype(FitParameterSymbol);
            // Set before the append, so the size is the index the symbol is about to get.
            sym->SetValue(mVariables.size());
            mVariables.append(sym);
        }
        return;
    }
    // Without a parsed expression the names in the container are taken instead, so a text that
    // failed may still show its variables.
    QStringList names;
    mContainer->EnumerateSymbols(names);
    for (int i = 0; i < names.size(); ++i)
    {
        if (symbol* sym = mContainer->LookupSymbol(names[i].toUtf8().constData()))
        {
            sym->Retype(FitParameterSymbol);
            sym->SetValue(i);
            mVariables.append(sym);
        }
    }
}

// --- Texts and validity ---

QString ZUserCurveFitExpression::GenerateText(bool markup, const char* independentName, bool directionMarks)
{
    ZCalcExpression* model = Model();
    if (!model || !model->GetRootNode())
        return QString();
    char* savedName = nullptr;
    if (independentName && mIndependent)
    {
        // The text takes the variable's name from its symbol, so the symbol itself is renamed for
        // the run: with "%1" for x, a*x+b gives a*%1+b. Nothing may return before the name is put
        // back, or the model would keep the placeholder.
        savedName = mIndependent->name;
        mIndependent->SetName(const_cast<char*>(independentName));
    }
    ZCalcStringGenerator generator(model->GetConfigInfo(), model->GetRootNode(), &model->GetResultInfo(),
                                   markup, false, false, false, false);
    generator.SetLanguageTexts(ZCalcManager::Instance());
    generator.SetRepository(ZCalcManager::StartedRepository());
    generator.SetUseDirectionMarks(directionMarks);
    QString text;
    generator.GenerateInfixString(text);
    if (savedName)
        mIndependent->SetName(savedName);
    return text;
}

QString ZUserCurveFitExpression::GetExpression(bool markup)
{
    return GenerateText(markup, nullptr);
}

QString ZUserCurveFitExpression::GetExpressionFormatString()
{
    if (!mIndependent)
        return QString();
    static const char kPlaceholder[] = "%1";
    return GenerateText(false, kPlaceholder);
}

ExpressionValidity ZUserCurveFitExpression::GetExpressionValidity(QChar& c)
{
    if (!mContainer || !Model())
        return SyntaxError;
    const ExpressionResultInfo& info = Model()->GetResultInfo();
    c = info.errorText.isEmpty() ? QChar() : info.errorText.at(0);
    return info.validity;
}

// --- Variables ---

int ZUserCurveFitExpression::GetVariableCount(bool includeIndependent) const
{
    const int count = mVariables.size();
    // The independent variable stays in the list and is only left out of the count: a, x, b with x
    // independent gives 2. Until one is chosen, both counts are the same.
    return !includeIndependent && mIndependent && mVariables.contains(mIndependent) ? count - 1 : count;
}

int ZUserCurveFitExpression::QueryVariableCount(bool includeIndependent) const
{
    return GetVariableCount(includeIndependent);
}

bool ZUserCurveFitExpression::GetVariableNames(bool includeIndependent, QStringList& names) const
{
    for (const symbol* sym : mVariables)
    {
        if (includeIndependent || sym != mIndependent)
            names.append(QString::fromUtf8(sym->name));
    }
    // Speaks of the list, not of the names appended: a model whose only variable is an excluded
    // independent x gives true and no names.
    return !mVariables.isEmpty();
}

symbol* ZUserCurveFitExpression::GetVariableSymbol(const QString& name) const
{
    return mContainer ? mContainer->LookupSymbol(name.toUtf8().constData()) : nullptr;
}

int ZUserCurveFitExpression::IdentifyIndependentVariable(const QString& name)
{
    symbol* sym = GetVariableSymbol(name);
    // A symbol that is no variable, such as a built-in constant, has index -1 here, which the
    // other overload rejects.
    return sym ? IdentifyIndependentVariable(mVariables.indexOf(sym)) : -1;
}

int ZUserCurveFitExpression::IdentifyIndependentVariable(int index)
{
    if (index < 0 || index >= mVariables.size() || !mVariables[index])
        return -1;
    if (mIndependent)
    {
        if (Model())
        {
            // Whether a node gives one value at every row depends on which symbol varies, so
            // results left by the tree walk are taken back before the choice changes.
            ZCalcValidator validator;
            validator.SetRepository(ZCalcManager::StartedRepository());
            validator.UnevaluateExpression(Model()->GetRootNode(), true);
        }
        // The former independent variable becomes a parameter again, with its list index as value,
        // as OrganizeParameters had set it.
        mIndependent->Retype(FitParameterSymbol);
        mIndependent->SetValue(mVariables.indexOf(mIndependent));
    }
    mIndependent = mVariables[index];
    mIndependent->Retype(VolatileValueSymbol);
    ForgetProgram();
    return index;
}

int ZUserCurveFitExpression::ReplaceIndependentVariable(const QString& oldName, const QString& newName)
{
    if (!mContainer)
        return -1;
    symbol* replacement = GetVariableSymbol(newName);
    // A variable already chosen wins over oldName, which counts only while none is chosen.
    symbol* replaced = mIndependent ? mIndependent : GetVariableSymbol(oldName);
    if (!replaced)
        return -1;
    const int position = mVariables.indexOf(replaced);
    if (!replacement)
        replacement = mContainer->AddNewSymbol(newName.toUtf8().constData());
    if (position < 0 || !replacement)
        return -1;
    replacement->Retype(VolatileValueSymbol);
    if (Model())
    {
        // Each reference is bound anew, so a*x+b*x changes in both places. This comes before the
        // container replaces the symbol, so that no node is left pointing at the old one.
        ZCalcNodeArray references;
        ZCalcNodeHelper::FindDescendantNodes(Model()->GetRootNode(), Reference, InvalidNode, references);
        for (int i = 0; i < references.GetNodeCount(); ++i)
        {
            ASTNode* node = references[i];
            if (node->left.sym == replaced)
                node->BindSymbol(replacement);
        }
    }
    mContainer->ReplaceSymbol(replaced, replacement, false, false);
    mIndependent = replacement;
    // The new symbol takes the old one's place in the list, so the indices held by the other
    // parameters stay right.
    mVariables[position] = replacement;
    ForgetProgram();
    return position;
}

// --- Evaluation ---

bool ZUserCurveFitExpression::EvaluateExpression(double x, const QVector<ZData::CurveFit::Params>& parameters,
                                                 double& y)
{
    ZCalcExpression* model = Model();
    if (!model || !model->GetEvaluator() || !IsValidExpression(model->GetResultInfo().validity))
        return false;
    // RunProgram is not handed x, so the symbol must hold it before the program runs.
    if (mIndependent)
        mIndependent->SetRunningValue(x);
    ZDataValue value;
    if (!RunProgram(parameters, value))
    {
        const ZCalcResultData result =
            model->GetEvaluator()->Evaluate(model->GetRootNode(), ZDataValue(x), parameters);
        if (result.code != ZCalcResultData::HasValue)
            return false;
        value = result.y;
    }
    // An empty, imaginary or flagged value or a NaN counts as a failure, and y then keeps what the
    // caller had in it.
    if (value.IsEmpty() || value.IsImaginary() ||
        (value.GetAttributes() & ZDataValue::InvalidFlagsMask) != 0 || std::isnan(value.GetRealOrNaN()))
        return false;
    y = value.GetRealOrNaN();
    if (mTrace)
        qDebug().noquote() << QStringLiteral("EvaluateExpression(%1) -> %2")
                                  .arg(QString::number(x, 'g', 6), QString::number(y, 'g', 6));
    return true;
}

bool ZUserCurveFitExpression::RunProgram(const QVector<ZData::CurveFit::Params>& parameters,
                                         ZDataValue& value)
{
    ASTNode* root = Model()->GetRootNode();
    const bool degrees = Model()->GetConfigInfo().usesDegrees;
    if (!mProgram->IsCompiledFor(root, degrees))
    {
        if (mProgramTried)
            return false;
        // Set whether or not the compile succeeds: if the root or the degree setting changes
        // without ForgetProgram, the rows go to the tree walk instead of compiling again.
        mProgramTried = true;
        if (!mProgram->Compile(root, degrees))
            return false;
    }
    // Every change of the model forgets the program, so the tree need not be checked at every row.
    return mProgram->RunWithParameters(parameters, value, false) == ZCalcRowProgram::Computed;
}

void ZUserCurveFitExpression::ForgetProgram()
{
    mProgram->Clear();
    mProgramTried = false;
}

// --- Reset of the calculation manager ---

void ZUserCurveFitExpression::ReleaseModelForReset()
{
    if (!mContainer)
        return;
    // Read back by the parser: no direction marks.
    mResetText = GenerateText(false, nullptr, false);
    mResetIndependent = mIndependent ? QString::fromUtf8(mIndependent->name) : QString();
    mResetPending = true;
    // This drops the program, the index and the symbol pointers; the fresh container it makes goes
    // at once. Until the restore mContainer is null, which Model treats as no model.
    PrepareScopeContainer();
    mContainer.reset();
}

void ZUserCurveFitExpression::RestoreModelAfterReset()
{
    if (!mResetPending)
        return;
    // Cleared first, so a second call without another release does nothing.
    mResetPending = false;
    ParseExpression(mResetText);
    // Parsing made new symbols and cleared mIndependent, so the choice is repeated by name.
    if (!mResetIndependent.isEmpty())
        IdentifyIndependentVariable(mResetIndependent);
}
