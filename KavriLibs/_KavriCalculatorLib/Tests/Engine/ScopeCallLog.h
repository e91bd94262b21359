#pragma once
#include "ZCalcScopeContainer.h"
#include "symbol.h"
#include <QStringList>

namespace CalcTest
{
// A scope container that writes what the binding and the container manager tell it into a shared log:
// "<scope> <call> <symbol name>", with the symbol type seen during invalidation.
class ScopeCallLog : public ZCalcScopeContainer
{
public:
    ScopeCallLog(ZCalcParserLib::ScopeType scope, QStringList& log)
        : ZCalcScopeContainer(scope, true), mLog(log)
    {
    }

    void InvalidateDataSymbol(symbol* sym, bool keep) override
    {
        Write(QStringLiteral("invalidate %1 keep %2 type %3").arg(Name(sym)).arg(keep).arg(int(sym->type)));
    }
    void EradicateDataSymbol(symbol* sym) override { Write("eradicate " + Name(sym)); }
    void SymbolModified(symbol* sym, SymbolModificationReason reason,
                        ZCalcParserLib::ICalculationTransactionInfo*) override
    {
        Write(QStringLiteral("modified %1 reason %2").arg(Name(sym)).arg(int(reason)));
    }
    bool OnDataSetNameChanged(const ExperimentUID&, const ExperimentUID&) override
    {
        Write(QStringLiteral("set renamed"));
        return false;
    }
    bool SwitchDataSymbol(symbol* from, symbol* to) override
    {
        Write("switch " + Name(from) + " to " + Name(to));
        return false;
    }

private:
    static QString Name(const symbol* sym) { return QString::fromUtf8(sym && sym->name ? sym->name : "?"); }
    void Write(const QString& line) { mLog << QString::number(int(GetScopeType())) + " " + line; }

    QStringList& mLog;
};
} // namespace CalcTest
