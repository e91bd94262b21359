/*
 * Keeps symbol pointers in order and compares them by address, except where a name or type is
 * searched for. The single-insert methods skip a pointer already present, while assignment appends
 * without that check. Null can be stored like any other pointer, so the searches by name and type
 * test each entry before reading it. Records are freed only through ZCalcSymbolContainer, and
 * GenerateSymbolList copies the order into a linked list.
 */
#include "ZCalcSymbolArray.h"
#include "ZCalcSymbolContainer.h"
#include "symbol.h"
#include "symlist.h"
#include <cstring>

using namespace ZCalcParserLib;

ZCalcSymbolArray& ZCalcSymbolArray::operator=(const ZCalcSymbolArray& other)
{
    if (this != &other)
        mSymbols += other.mSymbols;
    return *this;
}

bool ZCalcSymbolArray::AddSymbol(symbol* sym)
{
    if (!mSymbols.contains(sym))
        mSymbols.append(sym);
    return true;
}

bool ZCalcSymbolArray::PrependSymbol(symbol* sym)
{
    if (!mSymbols.contains(sym))
        mSymbols.prepend(sym);
    return true;
}

bool ZCalcSymbolArray::ReplaceSymbol(symbol* oldSymbol, symbol* newSymbol)
{
    // If the new symbol is already listed, the old one is only dropped, so the new one does not
    // appear twice: in [a, b, c], replacing a with c gives [b, c].
    if (mSymbols.contains(newSymbol))
        return RemoveSymbol(oldSymbol);
    const int index = mSymbols.indexOf(oldSymbol);
    if (index < 0)
        return false;
    mSymbols[index] = newSymbol;
    return true;
}

bool ZCalcSymbolArray::ContainsSymbol(const symbol* sym) const
{
    return mSymbols.contains(const_cast<symbol*>(sym));
}

bool ZCalcSymbolArray::RemoveSymbol(const symbol* sym)
{
    const int index = mSymbols.indexOf(const_cast<symbol*>(sym));
    if (index < 0)
        return false;
    mSymbols.remove(index);
    return true;
}

bool ZCalcSymbolArray::RemoveNamedSymbol(const char* name)
{
    if (!name)
        return false;
    for (int i = 0; i < mSymbols.size(); ++i)
    {
        if (mSymbols[i] && mSymbols[i]->name && std::strcmp(mSymbols[i]->name, name) == 0)
        {
            mSymbols.remove(i);
            return true;
        }
    }
    return false;
}

bool ZCalcSymbolArray::RemoveSymbols(int first, int count)
{
    if (first >= 0 && count >= 1 && first + count <= mSymbols.size())
        mSymbols.remove(first, count);
    return false;
}

symbol* ZCalcSymbolArray::operator[](int index) const
{
    return index >= 0 && index < mSymbols.size() ? mSymbols[index] : nullptr;
}

symbol* ZCalcSymbolArray::FindSymbolByType(SymbolType type) const
{
    for (symbol* sym : mSymbols)
    {
        // A request for DataColumnSymbol also accepts the types that IsMultiValueData accepts; the
        // first match in array order wins.
        if (sym && (sym->type == type || (type == DataColumnSymbol && IsMultiValueData(sym->type))))
            return sym;
    }
    return nullptr;
}

bool ZCalcSymbolArray::MatchesSymbolList(const symlist* list) const
{
    int cells = 0;
    for (; list; list = list->next, ++cells)
    {
        if (!mSymbols.contains(list->sym))
            return false;
    }
    // Order plays no part in the match. A null list has 0 cells and so matches only an empty
    // array.
    return cells == mSymbols.size();
}

void ZCalcSymbolArray::DeleteAllSymbols()
{
    // No record may still be stored in a container's table or be listed here twice, because each
    // entry is freed as it is met.
    for (int i = mSymbols.size() - 1; i >= 0; --i)
        ZCalcSymbolContainer::DestroySymbol(mSymbols[i]);
    mSymbols.clear();
}

symlist* ZCalcSymbolArray::GenerateSymbolList() const
{
    symlist* head = nullptr;
    // tail points at the link to fill next, so the first cell needs no special case and an empty
    // array gives null.
    symlist** tail = &head;
    for (symbol* sym : mSymbols)
    {
        *tail = new symlist{sym, nullptr};
        tail = &(*tail)->next;
    }
    return head;
}
