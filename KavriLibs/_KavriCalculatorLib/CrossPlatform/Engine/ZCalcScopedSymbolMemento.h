#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include <QByteArray>
#include <QMap>
#include <QString>

// What a scope looked like before a data source took over the name of an undefined symbol, so that
// renaming it back re-parses the expressions that meant the undefined name.
struct ZCalcScopedSymbolMemento
{
    ZCalcParserLib::SymbolType targetType = ZCalcParserLib::UndefinedSymbol;
    QByteArray targetName;
    ExperimentUID targetID;
    QByteArray sourceName;
    ExperimentUID sourceID;
    QMap<int, QString> texts;
    QMap<int, ExperimentUID> ids;
};
