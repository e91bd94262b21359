#pragma once
#include "ExperimentUID.h"
#include "ZCalcParserLib.h"
#include "ZCalcTreeField.h"
#include "ZCalcTreeRevision.h"
#include <cstdint>

struct ASTNode;
struct symlist;
class ZCalcEvaluator;

// One named entity of the calculator: variable, constant, function or data column. What it means is read
// anywhere and written only through the setters below, each of which moves the tree revision on, as
// creating and freeing a symbol do: the trees that read it are then built anew.
struct symbol
{
    symbol() { ZCalcTreeRevision::Advance(); }
    ~symbol() { ZCalcTreeRevision::Advance(); }
    symbol(const symbol&) = delete;
    symbol& operator=(const symbol&) = delete;

    ZCalcTreeField<ZCalcParserLib::SymbolType> type{ZCalcParserLib::UndefinedSymbol};
    ZCalcTreeField<ZCalcParserLib::ScopeType> scope{ZCalcParserLib::NoScope};
    ZCalcTreeField<ZCalcParserLib::DelimiterUse> delimiterUse{ZCalcParserLib::NoDelimiter};
    // Zero-ended UTF-8, owned (new[]).
    ZCalcTreeField<char*> name{nullptr};
    // The language of a function name (a Windows language identifier); 0 otherwise.
    ZCalcTreeField<uint16_t> languageID{0};
    // Set on the symbols of the data-source binding.
    ZCalcTreeField<uint8_t> repositoryFlag{0};
    ZCalcTreeField<symbol*> linked{nullptr};
    // A fixed value, or the index of a curve-fit parameter; a variable's value at the row walked last.
    ZCalcTreeField<double> value{0.0};
    // Built-in functions: their type; everything else: the defining tree in definition.
    ZCalcTreeField<ZCalcParserLib::FuncType> functionType{ZCalcParserLib::FuncAdd};
    ZCalcTreeField<ASTNode*> definition{nullptr};
    // Built-in functions: their argument count; everything else: the dependency list in dependencies.
    ZCalcTreeField<uint32_t> argumentCount{0};
    ZCalcTreeField<symlist*> dependencies{nullptr};

    const ExperimentUID& GetDataSourceID() const { return mDataSourceID; }
    // Curve-fit parameters keep their index in the value.
    int32_t GetParameterIndex() const { return static_cast<int32_t>(value); }

    void Retype(ZCalcParserLib::SymbolType to) { Set(type, to); }
    void SetScope(ZCalcParserLib::ScopeType to) { Set(scope, to); }
    void SetDelimiterUse(ZCalcParserLib::DelimiterUse to) { Set(delimiterUse, to); }
    // The symbol takes the text over; the one it had is the caller's.
    void SetName(char* to) { Set(name, to); }
    void SetLanguageID(uint16_t to) { Set(languageID, to); }
    void SetRepositoryFlag(uint8_t to) { Set(repositoryFlag, to); }
    void SetLinked(symbol* to) { Set(linked, to); }
    void SetValue(double to) { Set(value, to); }
    void SetFunctionType(ZCalcParserLib::FuncType to) { Set(functionType, to); }
    // The symbol takes the tree over; the one it had is the caller's.
    void SetDefinition(ASTNode* to) { Set(definition, to); }
    void SetArgumentCount(uint32_t to) { Set(argumentCount, to); }
    // The symbol takes the list over; the one it had is the caller's.
    void SetDependencies(symlist* to) { Set(dependencies, to); }
    void SetDataSourceID(const ExperimentUID& to)
    {
        mDataSourceID = to;
        ZCalcTreeRevision::Advance();
    }

    // The value a walk leaves or reads at each row: an assignment's result, a model's independent variable.
    // A compiled program reads it there at each row and folds only a fixed value or a parameter's index
    // (SetValue), so it moves no revision.
    void SetRunningValue(double to) { value = to; }
    double* RunningValueAddress() { return &value.mValue; }
    const double* RunningValueAddress() const { return &value.mValue; }

private:
    // A user function's parameters take its arguments only while the walk is inside its definition, and
    // get their own kind and value back before the walk leaves; a tree that calls a user function is never
    // compiled, so neither moves the revision.
    friend class ZCalcEvaluator;
    void BindCallArgument(double argument)
    {
        type = ZCalcParserLib::VolatileValueSymbol;
        value = argument;
    }
    void RestoreAfterCall(ZCalcParserLib::SymbolType ownType, double ownValue)
    {
        type = ownType;
        value = ownValue;
    }

    template <typename T, typename V> static void Set(ZCalcTreeField<T>& field, V to)
    {
        field = to;
        ZCalcTreeRevision::Advance();
    }

    ExperimentUID mDataSourceID;
};
