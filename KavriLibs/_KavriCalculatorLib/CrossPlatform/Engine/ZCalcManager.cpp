/*
 * Runs the calculation engine behind a single shared manager that owns the parser and borrows the
 * repository. Start builds the manager and then publishes it, and Stop withdraws it before
 * destroying it. Initialize and FreeResources form a pair that creates and tears down the parser
 * with its scope containers, and Reset runs them back to back. Expressions live in those
 * containers, can be edited in a temporary sandbox that is applied or cancelled, and are saved and
 * opened scope by scope. Smoothed columns and user curve-fit models are held apart from the
 * ordinary scopes and have their own release steps.
 */
#include "ZCalcManager.h"
#include "ZCalcContainerManager.h"
#include "ZCalcDataSourceManager.h"
#include "ASTNode.h"
#include "DomUtils.h"
#include "ICalculationExpression.h"
#include "ICalculationExpressionAccess.h"
#include "ICommonCalculationSource.h"
#include "IDataInfo.h"
#include "IDataMeasurement.h"
#include "IDataSource.h"
#include "IImportRepository.h"
#include "IRepository.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcExpression.h"
#include "ZCalcFunctionAlias.h"
#include "ZCalcNodeArray.h"
#include "ZCalcNodeHelper.h"
#include "ZCalcParser.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "ZCalcTransactionInfo.h"
#include "ZCalcValidator.h"
#include "ZDataToken.h"
#include "ZLocaleSettings.h"
#include "ZResourceManager.h"
#include "ZUserCurveFitExpression.h"
#include "symbol.h"
#include "_CalcDocumentNames.h"
#include <QDomElement>

using namespace ZCalcParserLib;

namespace
{
// Tag of the child elements that Save writes and Open looks for. Changing it would make Open skip
// the scopes of documents saved earlier.
const QString kContainer = QStringLiteral("Container");
// The manager's repository from the start of its construction to the end of its destruction, which frees
// the calculations bound to the repository's columns through it.
std::atomic<ZData::IRepository*> sRepository{nullptr};
} // namespace

// Null before Start and again as soon as Stop begins. It is atomic so that another thread can read
// the pointer while it is being set or cleared.
std::atomic<ZCalcManager*> ZCalcManager::sInstance{nullptr};

// A call while a manager exists does nothing, even when it passes another repository: the first
// repository stays in use until Stop.
void ZCalcManager::Start(ZData::IRepository* repository)
{
    if (Instance())
        return;
    // Stored only once built: the first Initialize sees no singleton and leaves the table to Reset.
    sInstance.store(new ZCalcManager(repository), std::memory_order_release);
}

// Still answers while the destructor runs, when Stop has already emptied the instance pointer.
// Code that frees calculations during shutdown therefore has to come here rather than ask the
// manager.
ZData::IRepository* ZCalcManager::StartedRepository()
{
    return sRepository.load(std::memory_order_acquire);
}

void ZCalcManager::Stop()
{
    // The exchange empties the pointer before the destructor starts, so nobody can fetch a
    // half-destroyed manager. A second Stop gets null back, and deleting null does nothing.
    delete sInstance.exchange(nullptr, std::memory_order_acq_rel);
}

ZCalcManager::ZCalcManager(ZData::IRepository* repository) : mRepository(repository)
{
    // Set before Initialize so that code called while the scopes are being built can already reach
    // the repository.
    sRepository.store(repository, std::memory_order_release);
    Initialize();
    // Registration comes last, so the repository is handed a manager whose parser and scopes
    // exist. With a null repository the manager still works as a plain parser host.
    if (mRepository)
        mRepository->RegisterCalculationServices(this);
}

// Tears down in dependency order. The repository stops calling the services first, then the user
// models go while the functions their trees name still exist, then the parser and scopes, and last
// the repository pointer that the freeing relies on.
ZCalcManager::~ZCalcManager()
{
    if (mRepository)
        mRepository->UnregisterCalculationServices();
    mUserCurveFitExpressions.clear();
    FreeResources();
    sRepository.store(nullptr, std::memory_order_release);
}

// The user's curve-fit models stay: the fits that hold them would be left with freed objects. Their trees
// name the parser's functions, so they are read again from their text.
void ZCalcManager::Reset()
{
    // Has to come before FreeResources, because these trees name functions of the parser that is
    // about to be destroyed.
    for (const auto& expression : mUserCurveFitExpressions)
        expression->ReleaseModelForReset();
    FreeResources();
    Initialize();
    // Runs once Initialize has built the new parser, since the model texts are parsed against its
    // functions.
    for (const auto& expression : mUserCurveFitExpressions)
        expression->RestoreModelAfterReset();
}

void ZCalcManager::Initialize()
{
    // The new parser holds no foreign names yet. If the flag stayed true,
    // SetAllowForeignFunctionsInParser(true) would return early and never add them.
    mForeignFunctionsAdded = false;
    mParser = std::make_unique<ZCalcParser>(&mFunctionInfo);
    // PrepareScopes below gets its container manager from the parser, so this has to happen first.
    mParser->PrepareContainerManager(mRepository);
    mParser->SetUsesDecimalComma(ZLocaleSettings::sLocaleSettingsInstance.GetApplicationDecimalPoint() ==
                                 QLatin1String(","));
    mParser->SetUsesDegrees(false);
    // False while Start is still constructing the manager, because the instance pointer is stored
    // afterwards; true when Reset calls.
    if (Instance() == this)
    {
        mParser->AddStandardFunctions();
        mParser->SetFunctionDisabled(FuncNeg, true);
    }
    PrepareScopes();
    mParser->SetCurrentScope(DocumentScope);
    mSandbox = nullptr;
    mSandboxSourceScope = NoScope;
    // A smoothed container left over from an earlier parser would have that parser as its owner,
    // so it is dropped and made again on demand.
    mSmoothed.reset();
}

void ZCalcManager::FreeResources()
{
    // The staged expression names symbols of the scopes: it goes first.
    if (mParser)
        mParser->ClearParseState(true);
    // Its trees name the binding's symbols, which the scopes' freeing removes.
    mSmoothed.reset();
    // Needs the parser alive, as the containers are reached through it; hence the parser is reset
    // on the next line and not before.
    FreeScopes(true);
    mParser.reset();
    mSandbox = nullptr;
    mSandboxSourceScope = NoScope;
}

// --- Scopes ---

void ZCalcManager::PrepareScopes()
{
    ZCalcContainerManager* containers = mParser->GetContainerManager();
    if (!containers)
        return;
    // The constant container must exist before AddSpecialSymbols below, which returns without
    // adding anything while the member is null.
    mConstantContainer = containers->CreateCalculationContainer(ConstantScope, true);
    mDocumentContainer = containers->CreateCalculationContainer(DocumentScope, true);
    AddSpecialSymbols(ConstantScope);
}

void ZCalcManager::FreeScopes(bool removeDataSources)
{
    ZCalcContainerManager* containers = mParser ? mParser->GetContainerManager() : nullptr;
    if (containers)
    {
        if (removeDataSources)
        {
            // Calculation threads may still be reading the trees and the data-source symbols freed here.
            for (ScopeType scope : {InnerScope, DocumentScope, ConstantScope, CurveFitScope, SandboxScope})
            {
                // A scope may have no container, for instance the sandbox when no edit is open;
                // the loop condition tests for that.
                ZCalcScopeContainer* container = containers->GetCalculationContainer(scope);
                for (int i = 0; container && i < container->NumExpressions(); ++i)
                {
                    ZCalcScopedExpression* slot = container->GetScopedExpression(i);
                    if (slot && slot->GetExpression())
                        slot->GetExpression()->AbortEvaluation();
                }
            }
            // Comes after the abort loop, so evaluations have been told to stop before their data
            // sources are removed.
            containers->GetDataSourceManager()->RemoveAllDataSources();
        }
        // The document scope goes before the constants because its trees point at constant
        // symbols.
        containers->FreeCalculationContainer(DocumentScope);
        containers->FreeCalculationContainer(ConstantScope);
    }
    // The containers are freed or out of reach by now, so the cached pointers are cleared to keep
    // later code from using them.
    mConstantContainer = nullptr;
    mDocumentContainer = nullptr;
}

// Does nothing for scopes other than ConstantScope, which lets Open call it for whatever scope it
// has just cleared.
void ZCalcManager::AddSpecialSymbols(ScopeType scope)
{
    if (scope != ConstantScope || !mConstantContainer)
        return;
    // The first name is written as escaped bytes so that it does not depend on the encoding of the
    // source file.
    static const struct
    {
        const char* name;
        double value;
    } kConstants[] = {{"\xCF\x80", 3.141592653589793}, {"e", 2.718281828459045}};
    for (const auto& constant : kConstants)
    {
        // When no symbol comes back, that constant is skipped and the loop goes on with the next
        // one.
        if (symbol* sym = mConstantContainer->AddNewSymbol(constant.name))
        {
            sym->Retype(FixedValueSymbol);
            sym->SetValue(constant.value);
        }
    }
}

void ZCalcManager::AddStandardFunctionsToParser()
{
    if (mParser)
        mParser->AddStandardFunctions();
}

void ZCalcManager::SpecifyFunctionDisabled(FuncType type, bool disable)
{
    if (mParser)
        mParser->SetFunctionDisabled(type, disable);
}

ICalculationParserConfiguration* ZCalcManager::GetCalcParserConfiguration()
{
    return mParser.get();
}

ICalculationParser* ZCalcManager::GetCalcParser()
{
    return mParser ? mParser->AsCalculationParser() : nullptr;
}

ICalculationParserTester* ZCalcManager::GetCalcParserTester()
{
    return mParser.get();
}

ICalculationScopeContainer* ZCalcManager::GetCalcContainer(ScopeType scope)
{
    return mParser ? mParser->GetCalculationContainer(scope) : nullptr;
}

// Goes from the ID to the repository's data source, from there to its calculation interface and
// then to the bound expression. A missing repository, a source without a calculation or an
// expression without the access interface ends in null.
ICalculationExpressionAccess* ZCalcManager::GetCalcExpression(const ExperimentUID& source)
{
    ZData::ICommonCalculationSource* calculation = ZCalcExpressionHelper::GetCalculationInterface(
        mRepository ? mRepository->GetDataSource(source) : nullptr);
    return calculation ? ExpressionAccessOf(calculation->GetCalculationExpression()) : nullptr;
}

ICalculationExpressionAccess* ZCalcManager::GetCalcExpression(symbol* sym)
{
    // The symbol carries its own scope, which picks the container to search; the parser's current
    // scope plays no part.
    ZCalcScopeContainer* container =
        sym && mParser ? mParser->GetCalculationContainer(ScopeType(sym->scope)) : nullptr;
    if (!container)
        return nullptr;
    bool bound = false;
    // A negative index means that no expression in the container assigns this symbol. The bound
    // result is not used here.
    const int index = container->GetAssignmentExpressionIndex(sym, false, bound);
    return index < 0 ? nullptr : container->GetExpressionAccess(index);
}

bool ZCalcManager::RemoveCalcExpression(ICalculationExpressionAccess* expression, bool flag)
{
    if (!expression)
        return false;
    ScopeType scope = NoScope;
    // The expression reports its own place. A negative index means it sits in no container, so
    // there is nothing to remove and the call returns false.
    const int index = expression->GetExpressionIndex(scope);
    ICalculationScopeContainer* container = index < 0 ? nullptr : GetCalcContainer(scope);
    return container && container->RemoveExpression(index, flag, nullptr);
}

ICalculationTransactionInfo* ZCalcManager::CreateTransaction(PreferredSourceBehavior behavior)
{
    // The manager keeps no pointer to the transaction, so the caller has to free it.
    return new ZCalcTransactionInfo(behavior);
}

// Returns 1 for a measurement and fills source, 4 for a function and fills type, and 0 for
// neither. The argument that does not belong to the result is left as it was, so callers must look
// at the result first.
int ZCalcManager::ClassifyExpressionToken(const QString& name, ExperimentUID& source, FuncType& type)
{
    ZCalcContainerManager* containers = mParser ? mParser->GetContainerManager() : nullptr;
    if (!containers)
        return 0;
    const QByteArray text = name.toUtf8();
    // Measurements are tried before functions, so a column that shares its name with a function is
    // classified as the column.
    if (symbol* measurement = containers->FindMeasurement(text.constData()))
    {
        source = measurement->GetDataSourceID();
        return 1;
    }
    if (symbol* function = mParser->LookupFunction(text.constData()))
    {
        type = function->functionType;
        return 4;
    }
    return 0;
}

ICalculationExpressionAccess*
ZCalcManager::ExpressionAccessOf(ZCalculationSupport::ICalculationExpression* expression)
{
    // The two interfaces are not derived from each other, so this needs a run-time cast across the
    // object. It gives null for a null pointer and for an object that lacks the access interface.
    return dynamic_cast<ICalculationExpressionAccess*>(expression);
}

bool ZCalcManager::GetSeparatorPreferences(bool& decimalComma, bool& commaArgumentSeparator)
{
    return ApplicationSeparators(decimalComma, commaArgumentSeparator);
}

// Reads the settings afresh on each call and always returns true. With "," as decimal point and
// ";" between arguments it yields true and false.
bool ZCalcManager::ApplicationSeparators(bool& decimalComma, bool& commaArgumentSeparator)
{
    const ZLocaleSettings& settings = ZLocaleSettings::sLocaleSettingsInstance;
    decimalComma = settings.GetApplicationDecimalPoint() == QLatin1String(",");
    commaArgumentSeparator = settings.GetApplicationArgumentSeparator() == QLatin1String(",");
    return true;
}

// Prefers a symbol in the application's language. The current one wins if it already matches, then
// the one found under the type's name. If neither matches, the current symbol is kept, and the
// found one is returned only when there was no current symbol. The result can be null.
symbol* ZCalcManager::GetPreferredFunctionSymbol(FuncType type, symbol* current)
{
    const uint16_t language = ZLocaleSettings::sLocaleSettingsInstance.GetApplicationLanguageID();
    if (current && current->languageID == language)
        return current;
    const QString name = mFunctionInfo.GetFunctionNameOfType(type);
    if (name.isEmpty() || !mParser)
        return current;
    symbol* found = mParser->LookupFunction(name.toUtf8().constData());
    if (!found)
        return current;
    if (found->languageID == language)
        return found;
    return current ? current : found;
}

void ZCalcManager::NotifyExpressionRestored(ICalculationExpressionAccess* expression, ScopeType scope)
{
    // Without listeners the event arguments are not built at all.
    if (!expression || !ExpressionRestored.HasDelegates())
        return;
    ZExpressionRestoredEventArgs args(expression, expression->GetExpressionDataSourceID(), scope);
    ExpressionRestored.Raise(*this, args);
}

void ZCalcManager::SetResourceString(CalcStringResourceID id, const QString& text)
{
    mResourceStrings.insert(id, text);
}

QString ZCalcManager::GetResourceString(CalcStringResourceID id) const
{
    // An ID that was never set gives an empty string.
    return mResourceStrings.value(id);
}

void ZCalcManager::RegisterImportRepository(IImportRepository* repository)
{
    // A repeated registration is ignored, so one UnregisterImportRepository call is enough to take
    // the repository out again.
    if (!repository || mImportRepositories.contains(repository))
        return;
    // Added to the list before the aliases are read, so a repository that offers no aliases still
    // answers the data-source queries further down.
    mImportRepositories.append(repository);
    QList<ZCalcFunctionAlias> aliases;
    if (!mParser || !repository->GetFunctionAliases(aliases))
        return;
    for (const ZCalcFunctionAlias& alias : qAsConst(aliases))
    {
        const QByteArray name = alias.name.toUtf8();
        // A known name stays what it is.
        if (mParser->LookupFunction(name.constData()))
            continue;
        // The argument count is taken from the function type, so an alias accepts as many
        // arguments as the function it stands for.
        mParser->AddFunction(name.constData(), alias.type,
                             ZCalcFunctionInfo::GetFunctionArgCountOfType(alias.type), alias.languageID);
    }
}

void ZCalcManager::UnregisterImportRepository(IImportRepository* repository)
{
    // The pointer is used only after it was found in the list. A null or unregistered pointer
    // therefore returns here without being dereferenced.
    if (!mImportRepositories.removeOne(repository))
        return;
    QList<ZCalcFunctionAlias> aliases;
    if (!mParser || !repository->GetFunctionAliases(aliases))
        return;
    for (const ZCalcFunctionAlias& alias : qAsConst(aliases))
        mParser->RemoveFunction(alias.name.toUtf8().constData(), alias.type);
}

// --- The "CalculationManager" element ---

void ZCalcManager::Save(QDomElement& element)
{
    if (!mParser)
        return;
    // Constants are written first, and Open reads the children in element order, so the constants
    // are in place before the expressions that refer to them. The sandbox and curve-fit scopes are
    // not saved.
    for (ScopeType scope : {ConstantScope, DocumentScope, InnerScope})
    {
        ZCalcScopeContainer* container = mParser->GetCalculationContainer(scope);
        if (!container)
            continue;
        QDomElement child = element.ownerDocument().createElement(kContainer);
        container->Save(child);
        element.appendChild(child);
    }
}

void ZCalcManager::Open(QDomElement& element)
{
    if (!mParser)
        return;
    // Brings the data-source symbols up to date before the expressions that may refer to them are
    // read.
    if (ZCalcDataSourceManager* sources = mParser->GetDataSourceManager())
        sources->RefreshDataSourceSymbols();
    for (QDomElement child = element.firstChildElement(kContainer); !child.isNull();
         child = child.nextSiblingElement(kContainer))
    {
        bool ok = false;
        // A missing attribute reads as -1, and text that is not a whole number becomes NoScope.
        // Either way the container lookup decides, and an element without a matching container is
        // skipped.
        int scope = child.attribute(kScope, QStringLiteral("-1")).toInt(&ok, 10);
        if (!ok)
            scope = NoScope;
        ZCalcScopeContainer* container = mParser->GetCalculationContainer(ScopeType(scope));
        if (!container)
            continue;
        // The constants stay the same records: trees of the other scopes, and user models, point at them.
        if (container == mConstantContainer)
            container->ClearExpressions(false);
        else
            container->FreeScopedResources(false);
        // Has an effect for the constant scope only. It runs before the container is read, so the
        // built-in constants are there for the saved expressions.
        AddSpecialSymbols(ScopeType(scope));
        container->Open(child);
    }
}

// --- Sandbox edits ---

bool ZCalcManager::EditContainerExpressionsViaSandboxScope(ScopeType scope, bool copy,
                                                           bool createsDataSources)
{
    ZCalcContainerManager* containers = mParser ? mParser->GetContainerManager() : nullptr;
    // One sandbox can be open at a time, and the sandbox itself cannot be the scope being edited.
    if (mSandbox || !containers || scope == SandboxScope)
        return false;
    ZCalcScopeContainer* edited = containers->GetCalculationContainer(scope);
    if (!edited)
        return false;
    ZCalcScopeContainer* sandbox = containers->CreateCalculationContainer(SandboxScope, createsDataSources);
    if (!sandbox)
        return false;
    // Members and the parser's scope change only from here on, so the early returns above leave
    // the manager as it was.
    mSandbox = sandbox;
    // Remembered so that applying or cancelling can put the parser back to the scope it was in. In
    // between, the current scope is the sandbox.
    mSavedScope = mParser->GetCurrentScope();
    mParser->SetCurrentScope(SandboxScope);
    mSandboxSourceScope = scope;
    // Without copy the sandbox starts out empty instead of holding the edited scope's expressions.
    if (copy)
        mSandbox->CloneFrom(edited);
    return true;
}

// Ends the edit whatever the outcome. If the target container is gone or the changes are not
// accepted, the result is false, but the sandbox is still freed, so another attempt has to begin
// with EditContainerExpressionsViaSandboxScope.
bool ZCalcManager::ApplySandboxModifications(const QList<ExperimentUID>& ids,
                                             QMap<int, ExperimentUID>& created)
{
    if (!mSandbox)
        return false;
    // The parser returns to the earlier scope before the changes are applied, so that work runs
    // outside the sandbox scope.
    mParser->SetCurrentScope(mSavedScope);
    bool result = false;
    if (ZCalcContainerManager* containers = mParser->GetContainerManager())
    {
        if (ZCalcScopeContainer* target = containers->GetCalculationContainer(mSandboxSourceScope))
            result = mSandbox->ApplyChangesTo(target, ids, created);
        // The parse state may name the sandbox's symbols.
        mParser->ClearParseState(true);
        containers->FreeCalculationContainer(SandboxScope);
    }
    CloseSandbox();
    return result;
}

bool ZCalcManager::CancelSandboxModifications()
{
    if (!mSandbox)
        return false;
    if (ZCalcContainerManager* containers = mParser->GetContainerManager())
    {
        // Cleared before the container is freed, as the parse state may hold symbols of the
        // sandbox.
        mParser->ClearParseState(true);
        containers->FreeCalculationContainer(SandboxScope);
    }
    CloseSandbox();
    mParser->SetCurrentScope(mSavedScope);
    return true;
}

// Only forgets the sandbox; both callers free the container beforehand. A null mSandbox is what
// allows the next edit to open.
void ZCalcManager::CloseSandbox()
{
    mSandbox = nullptr;
    mSandboxSourceScope = NoScope;
}

// --- Function names of other languages ---

void ZCalcManager::SetAllowForeignFunctionsInParser(bool allow, bool legacyTokens)
{
    // Asking for the state that already holds does nothing, even if legacyTokens differs. The flag
    // remembers only allow, so a removal should pass the same legacyTokens value as the call that
    // added the names.
    if (allow == mForeignFunctionsAdded)
        return;
    ChangeFunctionSymbolsForOtherLocales(allow, legacyTokens);
    mForeignFunctionsAdded = allow;
}

void ZCalcManager::ChangeFunctionSymbolsForOtherLocales(bool add, bool legacyTokens)
{
    if (!mParser)
        return;
    const ZResourceManager& resources = ZResourceManager::sInstance;
    const QList<unsigned short> languages = resources.GetLanguageIDList();
    // The name lists run parallel to the language list, so this position picks out the parser's
    // own name in each of them. If the parser's language is second of three, position is 1, and
    // names[1] is the known name to which the other languages' names are tied.
    const int position = languages.indexOf(mFunctionInfo.GetLanguageID());
    // With the parser's language not in the list there is no known name to tie the others to, so
    // nothing is changed.
    if (position < 0)
        return;
    const QList<uint16_t> languageIDs(languages.begin(), languages.end());
    for (int i = 0; i < resources.GetNumCalculatorTokenIDs(); ++i)
    {
        unsigned int id = 0;
        const QStringList names = resources.GetCalculatorTokenListByIndex(i, id);
        // A list too short to reach the parser's language is skipped, because names[position]
        // would lie past its end.
        if (position >= names.size())
            continue;
        if (add)
            mParser->AddMultiLanguageFunctionTokens(names[position], languageIDs, names);
        else
            mParser->RemoveMultiLanguageFunctionTokens(names[position], languageIDs, names);
    }
    if (!legacyTokens)
        return;
    // Legacy names come one at a time with their own language, so they need no position in the
    // language list.
    for (int i = 0; i < resources.GetNumCalculatorLegacyTokens(); ++i)
    {
        QString name;
        QString second;
        unsigned short language = 0;
        if (!resources.GetCalculatorLegacyTokenByIndex(i, name, language, second))
            continue;
        if (add)
            mParser->AddMultiLanguageFunctionToken(name, language, second);
        else
            mParser->RemoveMultiLanguageFunctionToken(name, language, second);
    }
}

// --- Smoothed-measurement expressions ---

ZCalcScopeContainer* ZCalcManager::SmoothedContainer()
{
    // Made on first use, and directly rather than through the container manager. That is why
    // FreeResources resets it itself; the next call after a Reset builds a new one for the new
    // parser.
    if (!mSmoothed && mParser)
    {
        mSmoothed = std::make_unique<ZCalcScopeContainer>(InnerScope, true);
        mSmoothed->SetOwner(mParser.get());
    }
    return mSmoothed.get();
}

// Builds the tree by hand instead of parsing text. For span 5 the call node links the smoothing
// function to an argument list of the number 5 and a reference to the column; the reference
// carries a unit qualifier, which in turn carries the data-set group. Returns null when something
// is missing; otherwise the caller gets a new expression.
ZCalcExpression* ZCalcManager::ConstructSmoothExpression(int span, const ExperimentUID& source,
                                                         ZData::UnitType::Enum unit,
                                                         const ExperimentUID& dataSet)
{
    ZCalcContainerManager* containers = mParser ? mParser->GetContainerManager() : nullptr;
    ZCalcDataSourceManager* sources = containers ? containers->GetDataSourceManager() : nullptr;
    symbol* function =
        mParser
            ? mParser->LookupFunction(mFunctionInfo.GetFunctionNameOfType(FuncSmooth).toUtf8().constData())
            : nullptr;
    symbol* column = sources ? sources->FindDataSource(source) : nullptr;
    // Checked before a node is made, so this return has nothing to clean up.
    if (!function || !column)
        return nullptr;
    // Records the nodes as they are created, so a failure further down can free them together.
    ZCalcNodeArray nodes;
    ASTNode* call = ZCalcNodeHelper::NewCalcNode(FunctionCall, &nodes);
    ASTNode* arguments = ZCalcNodeHelper::NewCalcNode(ArgumentList, &nodes);
    ASTNode* number = ZCalcNodeHelper::NewCalcNode(NumberLiteral, &nodes);
    ASTNode* reference = ZCalcNodeHelper::NewCalcNode(Reference, &nodes);
    ASTNode* qualifier = ZCalcNodeHelper::NewCalcNode(UnitQualifier, &nodes);
    // Stays null when no data set is given, and the qualifier then names no particular group.
    ASTNode* group = nullptr;
    if (!dataSet.IsNull())
    {
        ZData::IDataMeasurement* measurement =
            mRepository ? mRepository->GetDataMeasurement(source) : nullptr;
        ZData::IDataInfo* info = measurement ? measurement->GetDataInfo(dataSet) : nullptr;
        if (info)
        {
            group = ZCalcNodeHelper::NewCalcNode(DataSetGroup, &nodes);
            if (group)
            {
                // The data set is stored as its group kind and number rather than by its ID.
                group->SetLeft(ASTNodeLink::U32(uint32_t(info->GetDataGroup())));
                group->SetRight(ASTNodeLink::U32(info->GetDataGroupNumber()));
            }
        }
        // A data set that was asked for but cannot be resolved fails the whole construction. Going
        // on would smooth without the restriction the caller wanted.
        if (!group)
        {
            nodes.DestroyNodes();
            return nullptr;
        }
    }
    // The nodes are tested together before the first link is set; those that were created are
    // freed through the array.
    if (!call || !arguments || !number || !reference || !qualifier)
    {
        nodes.DestroyNodes();
        return nullptr;
    }
    call->SetLeft(ASTNodeLink::Sym(function));
    call->SetRight(ASTNodeLink::Node(arguments));
    arguments->SetLeft(ASTNodeLink::Node(number));
    arguments->SetRight(ASTNodeLink::Node(reference));
    number->SetLeft(ASTNodeLink::Number(span));
    reference->SetLeft(ASTNodeLink::Sym(column));
    reference->SetRight(ASTNodeLink::Node(qualifier));
    qualifier->SetLeft(ASTNodeLink::U32(uint32_t(unit)));
    qualifier->SetRight(ASTNodeLink::Node(group));
    // The tree is complete and passes to the expression, so the array must let go of the nodes
    // without destroying them.
    nodes.ClearNodes();
    // Starts out as SyntaxError; both callers run ValidateExpression straight afterwards to work
    // out the real state.
    return new ZCalcExpression(ExpressionConfigurationInfo(), call, SyntaxError);
}

ICalculationExpressionAccess* ZCalcManager::CreateSmoothedMeasurementExpression(int span,
                                                                                const ZDataToken& token,
                                                                                const ExperimentUID& output)
{
    // A token without a data source has no column to smooth.
    if (token.GetDataSourceID() == ZData::NullDataSourceID)
        return nullptr;
    ZCalcScopeContainer* container = SmoothedContainer();
    ZCalcExpression* expression = container
                                      ? ConstructSmoothExpression(span, token.GetDataSourceID(),
                                                                  token.GetUnitType(), token.GetDataSetID())
                                      : nullptr;
    if (!expression)
        return nullptr;
    ZCalcValidator validator;
    validator.SetRepository(mRepository);
    expression->ValidateExpression(validator, nullptr, true);
    // An index equal to the count means a new slot at the end: with three expressions stored, the
    // new one goes to index 3.
    int index = container->NumExpressions();
    // Anything but Stored means the expression did not take its slot, so no access pointer is
    // handed out.
    if (container->AssignExpression(index, expression, nullptr, false, output, nullptr, index) !=
        ZCalcScopeContainer::Stored)
        return nullptr;
    return container->GetExpressionAccess(index);
}

// Replaces the whole expression rather than changing the number in its tree. Column, unit and data
// set are taken from the old expression's first dependency, and the new one goes into the same
// slot under the same data source ID. Pointers to the old expression should be fetched again
// afterwards.
void ZCalcManager::SetSmoothedMeasurementExpressionSpan(ICalculationExpressionAccess* expression, int span)
{
    if (!expression || !mSmoothed)
        return;
    QList<ZExpressionDataDependencyInfo> dependencies;
    expression->GetCalculationExpression()->GetExpressionDataDependencies(dependencies);
    // Without a dependency there is no column to rebuild from, so the old span stays in force.
    if (dependencies.isEmpty())
        return;
    const ZExpressionDataDependencyInfo& first = dependencies.first();
    ZCalcExpression* rebuilt =
        ConstructSmoothExpression(span, first.DataSourceID, first.Unit, first.DataSetID);
    if (!rebuilt)
        return;
    ZCalcValidator validator;
    validator.SetRepository(mRepository);
    rebuilt->ValidateExpression(validator, nullptr, true);
    // Copied before AssignExpression puts the new expression in the old one's place, because the
    // ID is still needed during that call.
    const ExperimentUID source = expression->GetExpressionDataSourceID();
    int index = mSmoothed->GetDataSourceExpressionIndex(source);
    mSmoothed->AssignExpression(index, rebuilt, nullptr, false, source, nullptr, index);
}

void ZCalcManager::ReleaseSmoothedMeasurementExpression(ICalculationExpressionAccess* expression)
{
    if (!expression || !mSmoothed)
        return;
    // Found by its data source ID, which stays the same when a change of span replaces the
    // expression object.
    const int index = mSmoothed->GetDataSourceExpressionIndex(expression->GetExpressionDataSourceID());
    if (index >= 0)
        mSmoothed->RemoveExpression(index, false, nullptr);
}

// --- Calculation services ---

bool ZCalcManager::GetImportRepositoryDataSourceInfo(const ExperimentUID& source,
                                                     ZData::DataSourceType::Enum& type, int& dataSetCount,
                                                     bool& tracksRuns)
{
    // The first repository that knows the source answers, in order of registration. If none does,
    // the result is false and this method leaves dataSetCount and tracksRuns untouched.
    for (IImportRepository* repository : qAsConst(mImportRepositories))
    {
        if (repository->GetDataSourceType(source, type))
        {
            repository->GetNumDataSourceSets(source, dataSetCount, tracksRuns);
            return true;
        }
    }
    return false;
}

bool ZCalcManager::GetDelayComputation(const ExperimentUID& source)
{
    // One repository asking for the delay is enough.
    for (IImportRepository* repository : qAsConst(mImportRepositories))
        if (repository->GetDelayComputation(source))
            return true;
    return false;
}

// --- User curve fits ---

ZCalculationSupport::IUserCurveFitExpression* ZCalcManager::CreateUserCurveFitExpression()
{
    // The manager owns the model and returns a plain pointer to it. Since the list holds pointers,
    // the object does not move when the list grows, and it survives Reset. It lives until it is
    // released or the manager is destroyed.
    mUserCurveFitExpressions.push_back(std::make_unique<ZUserCurveFitExpression>());
    return mUserCurveFitExpressions.back().get();
}

// Destroys the model, so the caller's pointer is dead afterwards. A pointer that is not in the
// list is ignored.
void ZCalcManager::ReleaseUserCurveFitExpression(ZCalculationSupport::IUserCurveFitExpression* expression)
{
    for (auto it = mUserCurveFitExpressions.begin(); it != mUserCurveFitExpressions.end(); ++it)
    {
        // Compared as interface pointers, the form in which CreateUserCurveFitExpression handed
        // the object out.
        if (static_cast<ZCalculationSupport::IUserCurveFitExpression*>(it->get()) == expression)
        {
            mUserCurveFitExpressions.erase(it);
            // Leaves at once, because the iterator is no longer valid after the erase.
            return;
        }
    }
}

IUserCurveFitExpressionAccess*
ZCalcManager::CurveFitAccessOf(ZCalculationSupport::IUserCurveFitExpression* expression)
{
    // Works like ExpressionAccessOf: null in, or an object without the access interface, gives
    // null out.
    return dynamic_cast<IUserCurveFitExpressionAccess*>(expression);
}

namespace ZCalcParserLib
{
// Gives null before StartCalculationManager and after StopCalculationManager, so callers must be
// ready for that.
ICalculationManager* CalculationManager()
{
    return ZCalcManager::Instance();
}

void StartCalculationManager(ZData::IRepository* repository)
{
    ZCalcManager::Start(repository);
}

void StopCalculationManager()
{
    ZCalcManager::Stop();
}
} // namespace ZCalcParserLib
