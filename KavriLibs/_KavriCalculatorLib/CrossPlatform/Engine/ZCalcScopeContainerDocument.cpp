/*
 * Carries a scope's expressions between containers and to and from XML. A sandbox copy is filled
 * by parsing the source's text slot by slot, and each copy remembers the index it came from;
 * applying the changes back uses those origins to tell edited, added and removed expressions
 * apart. Saving writes a child element for each slot that holds an expression. Opening rebuilds
 * the slots by index while a temporary helper is in place, then validates them in order and
 * postpones those whose symbols are not defined yet.
 */
#include "ASTNode.h"
#include "DomUtils.h"
#include "ZCalcExpressionHelper.h"
#include "ZCalcManager.h"
#include "ZCalcParser.h"
#include "ZCalcSaveOpenHelper.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcScopedExpression.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcTransactionInfo.h"
#include "ZCalcValidator.h"
#include "symbol.h"
#include "_CalcDocumentNames.h"
#include <QDomElement>
#include <QtDebug>
#include <cstring>

using namespace ZCalcParserLib;

namespace
{
const QString kCount = QStringLiteral("Count");
const QString kRulesVersion = QStringLiteral("RulesVersion");
const QString kExpression = QStringLiteral("Expression");
const QString kIndex = QStringLiteral("Index");
constexpr double kRulesWritten = 1.1;
constexpr double kRulesWhenAbsent = 1.0;

// Plain text as the parser reads it back: generated afresh, no direction marks.
QString ParsableText(ZCalcScopedExpression* slot, unsigned int options)
{
    return slot ? slot->GetExpressionString(options) : QString();
}

void Parse(ZCalcParser* parser, const QString& text)
{
    // The same parser serves slot after slot, and the insert and save calls that follow take no
    // text but store what was parsed last, so its state is cleared before each parse.
    parser->ClearParseState(true);
    parser->ParseFromString(text, false);
}

// From the first "=" on; the whole text when there is none.
QString DefinitionPart(const QString& text)
{
    // For "a = b + 1" this gives "= b + 1", so that another name can be put in front of it.
    const int at = text.indexOf(QLatin1Char('='));
    return at < 0 ? text : text.mid(at);
}

int IndexOfSlot(const ZCalcScopeContainer* container, const ZCalcScopedExpression* slot)
{
    // A null slot fails the loop condition at once and gives -1, so the result of a lookup that
    // found nothing can be passed straight in.
    for (int i = 0; slot && i < container->NumExpressions(); ++i)
        if (container->GetScopedExpression(i) == slot)
            return i;
    return -1;
}
} // namespace

// --- Sandbox copies ---

bool ZCalcScopeContainer::CloneFrom(ZCalcScopeContainer* source)
{
    if (!source)
        return false;
    // Only a missing source is a failure; an empty source or a container without a parser counts
    // as done, with nothing copied.
    if (source->IsEmpty() || !mOwner)
        return true;
    VerifyExpressionIndex(0, true);
    for (int i = 0; i < source->NumExpressions(); ++i)
    {
        ZCalcScopedExpression* original = source->GetScopedExpression(i);
        if (!original)
            continue;
        ZCalcTransactionInfo transaction(SandboxCopyBehavior);
        // The expression travels as text and is parsed by this container's own parser instead of
        // sharing the source's tree.
        Parse(mOwner, ParsableText(original, ZCalcScopedExpression::OmitLoneUnitsOption));
        const int stored =
            mOwner->InsertExpressionInContainer(mScope, i, true, ExperimentUID(), &transaction);
        // The index returned by the insert, not i, tells where the copy ended up. The origin is
        // the index in the source, by which ApplyChangesTo later pairs the two slots.
        if (ZCalcScopedExpression* copy = GetScopedExpression(stored))
            copy->SetOriginIndex(i);
    }
    TrimEmptyExpressions(false, true, true);
    return true;
}

QMap<int, symbol*> ZCalcScopeContainer::FindOriginSymbols(ZCalcScopeContainer* sandbox,
                                                          ZCalcScopeContainer* target,
                                                          QMap<int, bool>& usedOrigins)
{
    // The result is keyed by sandbox slot, while usedOrigins is keyed by target slot. A null
    // symbol means that the origin slot is gone or assigns nothing; a sandbox slot without an
    // origin has no entry, so value() gives null for it as well.
    QMap<int, symbol*> origins;
    if (!sandbox || !target)
        return origins;
    for (int i = 0; i < sandbox->NumExpressions(); ++i)
    {
        const int origin = sandbox->GetScopedExpression(i)->GetOriginIndex();
        if (origin < 0)
            continue;
        usedOrigins.insert(origin, true);
        ZCalcScopedExpression* slot = target->GetScopedExpression(origin);
        origins.insert(i, slot ? slot->GetAssignedSymbol(true) : nullptr);
    }
    return origins;
}

bool ZCalcScopeContainer::ApplyChangesTo(ZCalcScopeContainer* target, const QList<ExperimentUID>& ids,
                                         QMap<int, ExperimentUID>& created)
{
    if (!target)
        return false;
    // The parser may belong to either side, because the scope to store into is passed with each
    // insert and save. Without a parser the target stays untouched and the result is still true.
    ZCalcParser* parser = mOwner ? mOwner : target->GetOwner();
    if (!parser)
        return true;
    const ScopeType targetScope = target->GetScopeType();
    const int n = SlotCount();
    // The list may be shorter than the slots: with two IDs, slot 2 gets a null one.
    auto idOf = [&ids](int i) { return i < ids.size() ? ids[i] : ExperimentUID(); };
    QMap<int, int> placed;
    auto insert = [&](int i, ZCalcScopedExpression* slot)
    {
        ZCalcTransactionInfo transaction(EditBehavior);
        Parse(parser, ParsableText(slot, 0));
        const int stored = parser->InsertExpressionInContainer(targetScope, i, true, idOf(i), &transaction);
        if (stored >= 0)
            placed.insert(slot->GetOriginIndex(), stored);
    };

    if (target->IsEmpty())
    {
        target->VerifyExpressionIndex(0, true);
        for (int i = 0; i < n; ++i)
            insert(i, GetScopedExpression(i));
        target->TrimEmptyExpressions(false, true, true);
    }
    else
    {
        QMap<int, bool> used;
        // The symbols and slot objects are collected before anything is removed or inserted,
        // because an origin index names the right target slot only until the slots shift.
        const QMap<int, symbol*> origins = FindOriginSymbols(this, target, used);
        // Slots that assign nothing are found again by their object, which stays in its slot.
        QMap<int, ZCalcScopedExpression*> originSlots;
        for (auto it = used.cbegin(); it != used.cend(); ++it)
            originSlots.insert(it.key(), target->GetScopedExpression(it.key()));
        // Going backwards keeps a removal from shifting the slots still to be visited. With four
        // slots and origins 0 and 2 in use, slot 3 goes first and then slot 1. The size is tested
        // again in case a removal shortens the list by more than one.
        for (int t = target->NumExpressions() - 1; t >= 0; --t)
        {
            if (used.contains(t) || t >= target->NumExpressions())
                continue;
            ZCalcTransactionInfo transaction(EditBehavior);
            target->RemoveExpression(t, false, &transaction);
        }
        if (target->NumExpressions() == 0)
            target->VerifyExpressionIndex(0, true);
        else if (!target->IsExpressionEmpty(target->NumExpressions() - 1))
            target->VerifyExpressionIndex(-1, true);

        for (int i = 0; i < n; ++i)
        {
            ZCalcScopedExpression* slot = GetScopedExpression(i);
            const int origin = slot->GetOriginIndex();
            // A negative origin marks a slot that was added in the sandbox. It goes in at its
            // sandbox position, after the slots before it have been dealt with.
            if (origin < 0)
            {
                insert(i, slot);
                continue;
            }
            ZCalcTransactionInfo transaction(EditBehavior);
            symbol* originSymbol = origins.value(i);
            bool bound = false;
            // Removals and inserts may have moved the slot, so it is looked up by its symbol and
            // not by its origin index. Without a symbol, or when the lookup fails, the search goes
            // by slot object.
            int at = originSymbol ? target->GetAssignmentExpressionIndex(originSymbol, true, bound) : -1;
            if (at < 0)
                at = IndexOfSlot(target, originSlots.value(origin));
            ZCalcScopedExpression* targetSlot = target->GetScopedExpression(at);
            if (!targetSlot)
                continue;
            const QString oldText = ParsableText(targetSlot, 0);
            const QString newText = ParsableText(slot, 0);
            // Both texts are generated with the same options, so equal text means an unchanged
            // expression, whose data source is then left alone.
            if (oldText == newText)
                continue;
            const ExperimentUID oldID = targetSlot->GetExpressionDataSourceID();
            symbol* sandboxSymbol = slot->GetExpressionAssignmentSymbol();
            // A rename needs a symbol on both sides and an existing data source to carry the new
            // name. An expression that gained or lost its assignment is saved as a whole instead.
            const bool renamed = sandboxSymbol && originSymbol && !oldID.IsNull() &&
                                 std::strcmp(sandboxSymbol->name, originSymbol->name) != 0;
            if (!renamed)
            {
                Parse(parser, newText);
                parser->SaveExpressionToContainer(targetScope, at, true, oldID, &transaction);
                continue;
            }
            // The new definition goes under the old name first, so the source keeps its data; the rename
            // reaches the scope through the source's name change.
            const QString definition = DefinitionPart(newText);
            // When "a = x + 1" became "b = x + 2", the text "a" plus "= x + 2" is saved first and
            // then b is announced. When only the name differs the definitions are equal and
            // nothing is parsed.
            if (DefinitionPart(oldText) != definition)
            {
                Parse(parser, QString::fromUtf8(originSymbol->name) + definition);
                parser->SaveExpressionToContainer(targetScope, at, true, oldID, &transaction);
            }
            ZCalcExpressionHelper::NotifyNameChanged(oldID, QString::fromUtf8(sandboxSymbol->name));
        }
        // The sandbox's own trailing empty slot joins the one kept above.
        target->TrimEmptyExpressions(false, true, true);
    }

    for (int i = 0; i < n; ++i)
    {
        const int origin = GetScopedExpression(i)->GetOriginIndex();
        if (!placed.contains(origin))
            continue;
        ICalculationExpressionAccess* stored = target->GetExpressionAccess(placed.value(origin));
        const ExperimentUID id = stored ? stored->GetExpressionDataSourceID() : ExperimentUID();
        // An inserted expression without a data source is not reported.
        if (!id.IsNull())
            created.insert(origin, id);
    }
    return true;
}

// --- The "Container" element ---

void ZCalcScopeContainer::Save(QDomElement& element)
{
    mSaveOpenHelper = std::make_unique<ZCalcSaveOpenHelper>(mOwner, mScope, kRulesWritten);
    DomUtils::SetAttribute(element, kScope, int(mScope));
    // Empty slots are counted too, so the number can exceed that of the child elements; Open goes
    // by the Index of each child instead.
    DomUtils::SetAttribute(element, kCount, SlotCount());
    DomUtils::SetAttribute(element, kRulesVersion, QStringLiteral("1.1"));
    for (int i = 0; i < SlotCount(); ++i)
    {
        ZCalcScopedExpression* slot = mSlots[size_t(i)].get();
        // Empty slots are left out. With expressions in slots 0 and 2 the children carry Index 0
        // and 2, and Open puts an empty slot back at 1.
        if (!slot->GetExpression())
            continue;
        QDomElement child = element.ownerDocument().createElement(kExpression);
        DomUtils::SetAttribute(child, kIndex, i);
        slot->Save(child);
        element.appendChild(child);
    }
    mSaveOpenHelper.reset();
}

void ZCalcScopeContainer::Open(QDomElement& element)
{
    bool ok = false;
    double rules = element.attribute(kRulesVersion, QString::number(kRulesWhenAbsent)).toDouble(&ok);
    // An unreadable version is treated like an absent one.
    if (!ok)
        rules = kRulesWhenAbsent;
    // The helper has to outlive the reading of the children, because HandleLoadedExpressions
    // fetches it through the container; it is dropped only after that.
    mSaveOpenHelper = std::make_unique<ZCalcSaveOpenHelper>(mOwner, mScope, rules);
    int made = 0;
    for (QDomElement child = element.firstChildElement(kExpression); !child.isNull();
         child = child.nextSiblingElement(kExpression))
    {
        int index = child.attribute(kIndex, QStringLiteral("-1")).toInt(&ok);
        // The default of -1 sends a missing Index the same way as a negative one.
        if (!ok || index < 0)
            continue;
        // The limit matters because the padding loop below creates a slot for each index that was
        // skipped.
        if (index > MaxOpenedExpressionIndex)
        {
            qDebug().noquote() << QStringLiteral("ZCalcScopeContainer::Open: Expression index %1 ignored, "
                                                 "past %2")
                                      .arg(index)
                                      .arg(MaxOpenedExpressionIndex);
            continue;
        }
        // Everything below made already has a slot, either opened or added as padding. After Index
        // 0 and 3, made is 4, and a later Index 2 opens into the empty slot there.
        if (index < made)
        {
            ZCalcScopedExpression* existing = mSlots[size_t(index)].get();
            // A repeated index would replace a live expression and its bound source.
            if (existing->GetExpression())
            {
                qDebug().noquote() << QStringLiteral(
                                          "ZCalcScopeContainer::Open: repeated Expression index %1 ignored")
                                          .arg(index);
                continue;
            }
            existing->Open(child);
            continue;
        }
        auto slot = std::make_unique<ZCalcScopedExpression>(this, nullptr);
        slot->Open(child);
        while (SlotCount() < index)
            mSlots.push_back(std::make_unique<ZCalcScopedExpression>(this, nullptr));
        mSlots.push_back(std::move(slot));
        made = index + 1;
    }
    HandleLoadedExpressions();
    mSaveOpenHelper.reset();
}

// Expressions may use symbols that a later slot defines. If slot 0 uses b and slot 1 assigns it,
// slot 0 is left pending with the helper; once slot 1 is prepared the helper hears that b is
// defined, and the inner loop takes slot 0 up again, which may release further slots in turn.
void ZCalcScopeContainer::HandleLoadedExpressions()
{
    if (mSlots.empty())
        return;
    ZCalcSaveOpenHelper* helper = GetSaveOpenHelper();
    ZCalcValidator validator;
    validator.SetRepository(ZCalcManager::StartedRepository());
    ZCalcSymbolArray undefined;
    ZCalcSymbolArray measurements;
    for (int i = 0; i < SlotCount(); ++i)
    {
        ZCalcScopedExpression* slot = mSlots[size_t(i)].get();
        AddToDirtyList(i, false);
        slot->ValidateExpression(validator, &undefined, &measurements, true);
        ExpressionValidity saved = Valid;
        // The validity stored with the document is used only where validation has just reported a
        // misplaced assignment; other results stand.
        if (helper && slot->GetExpressionValidity() == MisplacedAssignment &&
            helper->RetrieveExpressionValidity(slot, saved))
        {
            QChar character;
            if (helper->RetrieveExpressionUnrecognizedCharacter(slot, character))
                slot->UseLoadedValidity(saved, character);
            else
                slot->UseLoadedValidity(saved);
        }
        for (int m = 0; m < measurements.GetSymbolCount(); ++m)
        {
            symbol* sym = measurements[m];
            // A calculation column that is not linked yet may come from an expression still to be
            // handled, so it holds the slot back like an undefined symbol.
            if (sym && sym->type == CalculationColumnSymbol && !sym->linked)
                undefined.AddSymbol(sym);
        }
        if (helper)
            helper->RemoveDefinedSymbols(undefined);
        if (!undefined.IsEmpty())
        {
            if (helper)
                helper->AddPendingExpression(i, undefined);
            // Both arrays are reused for the next slot, which would otherwise inherit these
            // symbols. On the path below undefined is already empty and only measurements needs
            // clearing.
            undefined.ClearSymbols();
            measurements.ClearSymbols();
            continue;
        }
        if (slot->PrepareOpenedExpression(nullptr, true) && helper)
            if (symbol* assigned = slot->GetExpressionAssignmentSymbol())
                helper->NotifyOnSymbolsDefined(assigned);
        while (helper && helper->NumReadyExpressions() > 0)
        {
            ZCalcScopedExpression* ready = GetScopedExpression(helper->PopReadyExpressionIndex());
            if (!ready)
                continue;
            // The tree was validated once while symbols were missing, so the transforms are
            // cleared before it is validated again.
            ZCalcValidator::ClearTransforms(ready->GetRootNode());
            ready->ValidateExpression(validator, nullptr, true);
            ready->PrepareOpenedExpression(nullptr, true);
            symbol* assigned = ready->GetExpressionAssignmentSymbol();
            if (!assigned)
                break;
            helper->NotifyOnSymbolsDefined(assigned);
        }
        measurements.ClearSymbols();
    }
    // Slots are only marked during the loop; the listeners hear of them once, when the whole scope
    // has been gone through.
    NotifyDirtyListeners();
}
