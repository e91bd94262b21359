#pragma once
#include "ZCalcParserLib.h"
#include <cstdint>

struct ASTNode;
struct meassymref;
struct symbol;
struct symlist;

// What the scanner and the grammar ask of the parse in progress: the names a token stands for, the
// spans and errors they report, and the nodes of the tree. The parser implements it; names become
// symbols in the scopes it parses for.
class ZCalcTreeBuilder
{
public:
    virtual ~ZCalcTreeBuilder() = default;

    // --- Services of the scanner ---
    virtual bool GetUsesDecimalComma() const = 0;
    virtual ZCalcParserLib::ScopeType GetCurrentScope() const = 0;
    // Exact name, then a case variant; a disabled function is not found.
    virtual symbol* LookupFunction(const char* name) = 0;
    // The symbol a typed name stands for, created undefined in the scope when absent.
    virtual symbol* LookupSymbol(const char* name, ZCalcParserLib::ScopeType scope,
                                 bool allowMeasurement) = 0;
    // A new record for a bracketed reference as typed; freed with FreeMeasurementReference.
    virtual meassymref* LookupMeasurement(const char* text) = 0;
    // Positions count from 1.
    virtual void SetLocationSpan(uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine,
                                 uint32_t lastColumn) = 0;
    virtual void FoundOpenParen(uint32_t column) = 0;
    virtual void FoundCloseParen(uint32_t column) = 0;
    virtual void ReportLexicalError(ZCalcParserLib::ExpressionValidity validity, const char* text,
                                    uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine,
                                    uint32_t lastColumn) = 0;
    virtual void ReportLexicalErrorToken(ZCalcParserLib::ExpressionValidity validity, const char* text,
                                         uint32_t offset, uint32_t firstLine, uint32_t firstColumn,
                                         uint32_t lastLine, uint32_t lastColumn) = 0;
    // A token of the reporting mode, for the analysis of a failed parse.
    virtual void ReportToken(int kind, const char* text, uint32_t length, uint32_t offset) = 0;
    virtual void SetInterpretNextTokenAsUnaryOperatorIsOk(bool ok, int token) = 0;
    virtual bool GetInterpretTokenAsUnaryOperatorIsOk() const = 0;
    virtual bool GetInterpretTokenAsUnaryPlusIsOk() const = 0;

    // --- Services of the grammar ---
    // A syntax error of the grammar at the given positions.
    virtual void ReportSyntaxError(uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine,
                                   uint32_t lastColumn, const char* message) = 0;
    virtual ASTNode* CreateNewNode(ZCalcParserLib::NodeType type, ASTNode* left, ASTNode* right) = 0;
    virtual ASTNode* CreateEmptyParameter() = 0;
    virtual ASTNode* CreateNewRef(symbol* sym) = 0;
    virtual ASTNode* CreateNewMeasRef(meassymref* reference) = 0;
    // Takes the text.
    virtual ASTNode* CreateNewNumber(char* text, bool degrees, bool exponent) = 0;
    virtual ASTNode* CreateNewInfinityNode(const char* text) = 0;
    virtual ASTNode* CreateNewQuantity(ASTNode* expression) = 0;
    virtual ASTNode* CreateNewComparison(ZCalcParserLib::NodeType type, ASTNode* left, ASTNode* right) = 0;
    virtual ASTNode* CreateNewAssignment(symbol* sym, ASTNode* value) = 0;
    virtual ASTNode* CreateNewFunctionCall(symbol* function, ASTNode* arguments) = 0;
    virtual ASTNode* CreateNewFunctionDeclaration(symbol* function, symlist* parameters, ASTNode* body) = 0;
    virtual ASTNode* CreateNewBranchNode(ASTNode* condition, ASTNode* thenStatement,
                                         ASTNode* elseStatement) = 0;
    virtual ASTNode* CreateNewModelRange(ASTNode* low, ASTNode* high) = 0;
    virtual ASTNode* CreateNewModelRange(ASTNode* low, ASTNode* high, ASTNode* third, bool degrees) = 0;
    virtual symbol* CreateEmptySymbol() = 0;
    virtual symlist* CreateNewSymbolList(symbol* sym, symlist* rest) = 0;
    // The whole line was read; the tree is the parse's result.
    virtual void ExpressionComplete(ASTNode* root) = 0;

    // --- The records and texts of tokens ---
    static bool IsUserFunctionSymbol(const symbol* sym);
    // New texts (new[]) owned by the caller.
    static char* utf8ToNumString(const char* text);
    static char* superscriptToNumString(const char* text);
    static void FreeMeasurementReference(meassymref* reference);
    static void FreeSymbolList(symlist* list);
};
