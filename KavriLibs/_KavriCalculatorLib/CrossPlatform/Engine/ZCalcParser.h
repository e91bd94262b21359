#pragma once
#include "ExperimentUID.h"
#include "ExpressionConfigurationInfo.h"
#include "ExpressionResultInfo.h"
#include "ICalculationParser.h"
#include "ICalculationParserConfiguration.h"
#include "ICalculationParserTester.h"
#include "ZCalcScopeContainer.h"
#include "ZCalcNodeArray.h"
#include "ZCalcParserLib.h"
#include "ZCalcSymbolArray.h"
#include "ZCalcSymbolContainer.h"
#include "ZCalcTreeBuilder.h"
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <memory>

struct ASTNode;
struct meassymref;
struct symbol;
struct symlist;
class ZCalcContainerManager;
class ZCalcDataSourceManager;
class ZCalcExpression;
class ZCalcFunctionInfo;

namespace ZCalcParserLib
{
class ICalculationTransactionInfo;
}

namespace ZData
{
class IRepository;
}

// The calculator's front end: text becomes an expression tree here. It holds the parse settings, the
// function-name table, the state of the parse in progress, the staged expression of the last parse (a
// validated tree, or the unparsed text with the error and its span) and the container
// manager through which names become symbols.
class ZCalcParser : public ZCalcTreeBuilder,
                    public ZCalcParserLib::ICalculationParserConfiguration,
                    private ZCalcParserLib::ICalculationParser,
                    public ZCalcParserLib::ICalculationParserTester
{
public:
    // One token of a text, as the failure analysis sees it.
    struct Token
    {
        int kind;
        QByteArray text;
        // Byte offset in the analysed text.
        uint32_t offset;
    };

    // The function information is the calculation manager's and outlives the parser.
    explicit ZCalcParser(ZCalcFunctionInfo* functionInfo);
    ~ZCalcParser() override;
    ZCalcParser(const ZCalcParser&) = delete;
    ZCalcParser& operator=(const ZCalcParser&) = delete;

    // --- Configuration ---
    bool GetUsesDecimalComma() const override { return mConfiguration.usesDecimalComma != 0; }
    void SetUsesDecimalComma(bool uses) override { mConfiguration.usesDecimalComma = uses; }
    bool GetUsesDegrees() const override { return mConfiguration.usesDegrees != 0; }
    void SetUsesDegrees(bool uses) override { mConfiguration.usesDegrees = uses; }
    bool GetUsesTimerMode() const override { return mConfiguration.usesTimerMode != 0; }
    void SetUsesTimerMode(bool uses) override { mConfiguration.usesTimerMode = uses; }
    ExpressionConfigurationInfo GetConfigurationInfo() const override { return mConfiguration; }
    void SetAllowDataColumns(bool allow) override { mAllowDataColumns = allow; }
    bool GetAllowDataColumns() const override { return mAllowDataColumns; }
    ZCalcParserLib::ScopeType GetCurrentScope() const override { return mCurrentScope; }
    void SetCurrentScope(ZCalcParserLib::ScopeType scope) override { mCurrentScope = scope; }
    bool AddDataMeasurement(const QString& name, const ExperimentUID& source) override;
    symbol* FindDataMeasurement(const QString& name) override;

    // Creates the container manager, whose binding subscribes to the repository.
    // The parsing side as the calculation manager hands it out.
    ZCalcParserLib::ICalculationParser* AsCalculationParser() { return this; }

    ZCalcContainerManager* PrepareContainerManager(ZData::IRepository* repository);
    ZCalcContainerManager* GetContainerManager() const { return mContainerManager.get(); }
    ZCalcDataSourceManager* GetDataSourceManager() const;
    ZCalcScopeContainer* GetCalculationContainer(ZCalcParserLib::ScopeType scope) const override;
    // With a container the manager refers to it in its own scope's slot; without one the scope's slot is
    // emptied. False without container manager.
    bool SetCalculationContainer(ZCalcParserLib::ScopeType scope,
                                 ZCalcParserLib::ICalculationScopeContainer* container) override;

    // --- Function names ---
    ZCalcSymbolContainer& GetFunctionTable() { return mFunctions; }
    // Finds or creates the entry of exactly that name and makes it a built-in function entry.
    bool AddFunction(const char* name, ZCalcParserLib::FuncType type, uint32_t argumentCount,
                     uint16_t languageID) override;
    bool RemoveFunction(const char* name, ZCalcParserLib::FuncType type);
    bool AddStandardFunctions();
    symbol* AddStandardLowerCaseFunction(const char* name, uint16_t languageID);
    bool AddMultiLanguageFunctionTokens(const QString& name, const QList<uint16_t>& languages,
                                        const QStringList& tokens);
    bool AddMultiLanguageFunctionToken(const QString& name, uint16_t language, const QString& token);
    bool RemoveMultiLanguageFunctionTokens(const QString& name, const QList<uint16_t>& languages,
                                           const QStringList& tokens);
    // Always false.
    bool RemoveMultiLanguageFunctionToken(const QString& name, uint16_t language, const QString& token);
    // Exact name, then a case variant; a disabled function is not found.
    symbol* LookupFunction(const char* name) override;
    // Learns the typed case variant of a known lower-case name as an entry of its own.
    symbol* LookupFunctionHandlingCaseSensitivity(const char* name);
    void SetFunctionDisabled(ZCalcParserLib::FuncType type, bool disable);

    // --- Parsing ---
    // Resets the parse in progress and drops the staged result; the span and the node array stay.
    void ClearParseState(bool freeTokenList) override;
    // Parses one text and stages the outcome; always 0. The working copy gives an assignment a copy of its
    // symbol to validate against.
    int ParseFromString(const char* text, bool workingCopy) override;
    int ParseFromString(const QString& text, bool workingCopy) override;
    // The grammar's result: 0 accepted, 1 an error. 0 without text.
    int ParseString(const char* text);
    // The same with the first lhsLength bytes put in double quotes.
    int ReparseString(const char* text, int lhsLength);
    // Prepares a text for saving: line ends become blanks and a left-hand side that needs it is quoted;
    // lhs receives the name as written. False when the left-hand side holds a square bracket.
    bool PreprocessExpressionString(QString& text, QString& lhs, ZCalcParserLib::DelimiterUse& use) override;

    // --- Staged result ---
    bool HasStagedExpression() const { return mStaged != nullptr; }
    ZCalcExpression* GetStagedExpression() const { return mStaged; }
    // Hands the staged expression over to the caller; none when nothing is staged or it was handed over.
    ZCalcExpression* ReleaseStagedExpression();
    ASTNode* GetStagedExpressionRoot() const;
    ZCalcParserLib::NodeType GetStagedExpressionType() const override;
    ExpressionResultInfo GetStagedExpressionResultInfo() const override;
    // The staged tree as MathML: a new text (new[]) for the caller in out, or on the standard output
    // without out. False when nothing is staged.
    bool GenerateMMLString(char** out) const;
    ZCalcParserLib::ExpressionValidity GetParseValidity() const override { return mParseResult.validity; }
    ZCalcParserLib::ResultType GetParseResultType() const override { return mParseResult.resultType; }
    ExpressionResultInfo GetParseResultInfo() const override { return mParseResult; }
    bool GetStagedExpressionValidated() const { return mValidated; }
    symbol* GetNewAssignmentSymbol() const { return mNewAssignmentSymbol; }
    bool HasUndefinedSymbol(const symbol* sym) const override
    {
        return mUndefinedSymbols.ContainsSymbol(sym);
    }
    const QVector<Token>& GetTokenList() const { return mTokenList; }

    // --- Working on the staged expression ---
    // With resolveWorkingCopy the real symbol behind the working copy.
    symbol* GetStagedExpressionAssignmentSymbol(bool resolveWorkingCopy) const override;
    // False unless the whole staged expression is one reference.
    bool GetStagedExpressionReferenceData(ExperimentUID& source, bool& defined) const override;
    // Leaves out the names the scope already holds a placeholder for; true when any name is left.
    bool GetUndefinedSymbols(QStringList& names, ZCalcParserLib::ScopeType scope) const override;
    // -1 when nothing is staged.
    int GenerateStagedExpressionInfixString(QString& text) override;
    int GenerateString(QString& text);
    bool SetStagedExpressionAssignmentSymbolName(const QString& name,
                                                 ZCalcParserLib::ScopeType scope) override;
    void RecommendStagedExpressionIsMeasurement() override;
    bool ReplaceNegationFunction() override;
    // 0 the function takes other than one argument, 1 nothing staged, 2 no call of it, 3 several calls,
    // 4 and 5 the value is the call (first holds the definition), 6 split into first and second.
    int SplitCurrentExpressionByFunction(ZCalcParserLib::FuncType function, const QString& newName,
                                         QString& first, QString& second) override;
    void ReconcileAssignmentSymbol(bool apply) override;
    bool StageUndefinedVariableExpression(const QString& name, bool recommendMeasurement) override;

    // --- Saving into scopes: the slot index, or -1 ---
    int SaveExpressionToContainer(ZCalcParserLib::ScopeType scope, int index, bool allowDuplicate,
                                  const ExperimentUID& source,
                                  ZCalcParserLib::ICalculationTransactionInfo* transaction) override;
    int SaveExpressionToContainer(int index, bool allowDuplicate, const ExperimentUID& source,
                                  ZCalcParserLib::ICalculationTransactionInfo* transaction) override;
    int InsertExpressionInContainer(ZCalcParserLib::ScopeType scope, int index, bool allowDuplicate,
                                    const ExperimentUID& source,
                                    ZCalcParserLib::ICalculationTransactionInfo* transaction) override;
    int MoveExpressionIntoContainer(ZCalcParserLib::ScopeType scope) override;
    int SaveParsedExpressionString(const QString& text, ZCalcParserLib::ScopeType scope, int index,
                                   bool allowDuplicate, const ExperimentUID& source,
                                   ZCalcParserLib::ICalculationTransactionInfo* transaction) override;
    int SaveAssignmentExpression(const ExperimentUID& source, ZCalcParserLib::ScopeType scope,
                                 bool linkScopedSymbol) override;
    // The scope's symbol named like a bracketed repository symbol, created on request.
    symbol* FindCorrespondingScopedSymbol(const symbol* dataSymbol, ZCalcParserLib::ScopeType scope,
                                          bool create);

    // --- Debug views ---
    bool ShowExpressionDiagram(IDiagramScene* scene, ZCalcParserLib::ScopeType scope, int index) override;
    bool ShowExpressionDataDiagram(IDiagramScene* scene, ZCalcParserLib::ScopeType scope, int index) override;
    bool ShowContainerDependenciesDiagram(IDiagramScene* scene, ZCalcParserLib::ScopeType scope) override;
    // None: the editor that would use it is not part of this system.
    ZCalcParserLib::ICalculationExpressionAccess* CreateTestExpression(const QString& text,
                                                                       const ExperimentUID& source) override;
    void ReportDataSourceSymbols(bool detailed) override;

    // --- Services of the measurement-name parser ---
    // A new text owned by the caller (delete[]).
    static char* GetMeasurementStringPortion(const char* text, int start, int length, bool closeBracket);
    // The braced identifier at the start of the text; the null identifier otherwise.
    static ExperimentUID StringToExperimentUID(const char* text);

    // --- Failure analysis ---
    void GenerateTokenList(const char* text);
    void ReportToken(int kind, const char* text, uint32_t length, uint32_t offset) override;
    void FreeTokenList() { mTokenList.clear(); }
    void AnalyzeTokenList(const char* text, int& firstAssignment, bool& functionNameAssigned);
    int AnalyzeTokenListForModelRange(int start, int count) const;
    int AnalyzeTokenListForNumber(int index, int count, bool& isSigned, bool& inDegrees) const;

    // --- Numbers ---
    double utf8ToFloat(const char* text) const;
    double utf8ToFloat(const QString& text) const;

    // --- Services of the scanner ---
    // Positions count from 1 and are stored less one, unless an error was recorded.
    void SetLocationSpan(uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine,
                         uint32_t lastColumn) override;
    void SetErrorSpan(uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine, uint32_t lastColumn);
    void GetSpan(uint32_t span[4]) const;
    void FoundOpenParen(uint32_t column) override;
    void FoundCloseParen(uint32_t column) override;
    void ReportLexicalError(ZCalcParserLib::ExpressionValidity validity, const char* text, uint32_t firstLine,
                            uint32_t firstColumn, uint32_t lastLine, uint32_t lastColumn) override;
    void ReportLexicalErrorToken(ZCalcParserLib::ExpressionValidity validity, const char* text,
                                 uint32_t offset, uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine,
                                 uint32_t lastColumn) override;
    void SetInterpretNextTokenAsUnaryOperatorIsOk(bool ok, int token) override;
    bool GetInterpretTokenAsUnaryOperatorIsOk() const override { return mUnaryAllowed; }
    bool GetInterpretTokenAsUnaryPlusIsOk() const override { return mUnaryAllowed && mUnaryPlusState == 3; }
    // A syntax error of the grammar at the given positions.
    void ReportSyntaxError(uint32_t firstLine, uint32_t firstColumn, uint32_t lastLine, uint32_t lastColumn,
                           const char* message) override;

    // --- Lookups ---
    // The symbol a typed name stands for, created undefined in the scope when absent; none only without
    // container manager.
    symbol* LookupSymbol(const char* name, ZCalcParserLib::ScopeType scope, bool allowMeasurement) override;
    // A new record for a bracketed reference as typed; freed with FreeMeasurementReference.
    meassymref* LookupMeasurement(const char* text) override;
    symbol* ParseEncodedMeasurementString(const char* text, uint32_t& unit, ExperimentUID& run);
    // Splits "[name (unit), run]" into its parts; new texts owned by the caller, none for a part not given.
    bool ParseMeasurementString(const char* text, char*& name, char*& unit, char*& run);
    void FreeSymbolAliasMap() { mSymbolAliases.clear(); }
    const QMap<symbol*, QString>& GetSymbolAliases() const { return mSymbolAliases; }

    // --- Node factory ---
    ASTNode* CreateNewNode(ZCalcParserLib::NodeType type, ASTNode* left, ASTNode* right) override;
    ASTNode* GetConsolidatedNode(ZCalcParserLib::NodeType type, ASTNode* left, ASTNode* right);
    ASTNode* CreateEmptyParameter() override;
    ASTNode* CreateNewRef(symbol* sym) override;
    ASTNode* CreateNewMeasRef(meassymref* reference) override;
    // Takes the text.
    ASTNode* CreateNewNumber(char* text, bool degrees, bool exponent) override;
    ASTNode* CreateNewInfinityNode(const char* text) override;
    ASTNode* CreateNewQuantity(ASTNode* expression) override;
    ASTNode* CreateNewComparison(ZCalcParserLib::NodeType type, ASTNode* left, ASTNode* right) override;
    ASTNode* CreateNewAssignment(symbol* sym, ASTNode* value) override;
    ASTNode* CreateNewFunctionCall(symbol* function, ASTNode* arguments) override;
    // Declarations are not accepted: records a syntax error and discards them.
    ASTNode* CreateNewFunctionDeclaration(symbol* function, symlist* parameters, ASTNode* body) override;
    ASTNode* CreateNewExpStringNode(const char* text);
    ASTNode* CreateNewBranchNode(ASTNode* condition, ASTNode* thenStatement, ASTNode* elseStatement) override;
    ASTNode* CreateNewModelRange(ASTNode* low, ASTNode* high) override;
    ASTNode* CreateNewModelRange(ASTNode* low, ASTNode* high, ASTNode* third, bool degrees) override;
    symbol* CreateEmptySymbol() override;
    symlist* CreateNewSymbolList(symbol* sym, symlist* rest) override;

    // --- Completion ---
    void ExpressionComplete(ASTNode* root) override;
    bool Evaluate(ASTNode* root, uint64_t flags);

private:
    symbol* FunctionEntry(const QString& name) const;
    void Stage(ASTNode* root, const ExpressionResultInfo& result);
    void DropStaged();
    void DestroyWorkingCopy();
    void StageFailedParse(const char* text, ZCalcParserLib::ExpressionValidity validity, int firstAssignment,
                          uint32_t spanStart);
    void StageUnparsedText(const char* text, ZCalcParserLib::ExpressionValidity validity);
    int ScanAndParse(const QByteArray& text);
    void SetAnalysisError(ZCalcParserLib::ExpressionValidity validity, uint32_t first, uint32_t last);
    void SetAnalysisError(ZCalcParserLib::ExpressionValidity validity, const Token& token);
    void ReportUsedAsFunction(const Token& name);
    void RecordUnrecognizedCharacter(const QByteArray& bytes);
    void FreePlaceholders();
    // The staged expression went to a container; the parser forgets it.
    void ReleaseStaged();
    // Assigns or inserts the staged expression into the scope's container; the slot, or -1.
    int StoreStaged(ZCalcParserLib::ScopeType scope, int index, bool allowDuplicate,
                    const ExperimentUID& source, ZCalcParserLib::ICalculationTransactionInfo* transaction,
                    bool insert);
    void Revalidate(bool dataColumnsAllowed);

    ZCalcFunctionInfo* mFunctionInfo;
    ExpressionConfigurationInfo mConfiguration;
    bool mAllowDataColumns = true;
    bool mErrorRecorded = false;
    bool mWorkingCopyParse = false;
    bool mValidated = false;
    ExpressionResultInfo mParseResult;

    // Deleted with the next parse unless a container took it over.
    bool mOwnsStaged = true;
    ZCalcExpression* mStaged = nullptr;

    symbol* mNewAssignmentSymbol = nullptr;
    symbol* mWorkingCopy = nullptr;
    int32_t mOpenParenCount = 0;
    uint32_t mUnrecognizedLength = 0;
    QByteArray mHeldBytes;
    uint32_t mSpan[4] = {0, 0, 0, 0};
    ZCalcSymbolArray mUndefinedSymbols;
    ZCalcNodeArray mParseNodes;
    QVector<Token> mTokenList;
    QVector<symbol*> mPlaceholders;
    // The text the last parse read, after its left-hand side was prepared.
    QByteArray mTextUsed;
    bool mUnaryAllowed = true;
    int mUnaryPlusState = 0;
    std::unique_ptr<ZCalcContainerManager> mContainerManager;
    ZCalcSymbolContainer mFunctions;
    ZCalcParserLib::ScopeType mCurrentScope = ZCalcParserLib::ConstantScope;
    QList<ZCalcParserLib::FuncType> mDisabled;
    // Greek names as typed, for writing the text back.
    QMap<symbol*, QString> mSymbolAliases;
};

// The parser's container for the scope; none without parser, container manager or container.
ZCalcScopeContainer* GetCalculationScopeContainer(const ZCalcParser* parser, ZCalcParserLib::ScopeType scope);
