#pragma once
#include "ZCalcParserLib.h"
#include "ZCalcSymbolArray.h"
#include <QChar>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

struct ASTNode;
struct symbol;
class QDomElement;
class ZCalcParser;
class ZCalcScopedExpression;

// Writes expression trees as nested "ASTNode" elements and reads them back into the symbols of the running
// calculator. One object serves one scope's save or open; while opening it also keeps the expressions
// that wait for symbols later expressions define, and what each "Expression" element said about its
// validity.
class ZCalcSaveOpenHelper
{
public:
    enum CalcConversionState : int
    {
        NoConversion = 0,
        PointToComma = 1,
        CommaToPoint = 2
    };

    ZCalcSaveOpenHelper(ZCalcParser* parser, ZCalcParserLib::ScopeType scope, double rulesVersion);
    ~ZCalcSaveOpenHelper();
    ZCalcSaveOpenHelper(const ZCalcSaveOpenHelper&) = delete;
    ZCalcSaveOpenHelper& operator=(const ZCalcSaveOpenHelper&) = delete;

    void SaveAbstractSyntaxTree(QDomElement& parent, ASTNode* root);
    // The tree of the element's first "ASTNode" child; none when there is none or it is malformed.
    void OpenAbstractSyntaxTree(QDomElement& expression, ASTNode** root);
    void SetConversionState(bool documentUsesDecimalComma, bool currentUsesDecimalComma);
    CalcConversionState GetConversionState() const { return mConversionState; }
    double GetRulesVersion() const { return mRulesVersion; }

    bool AddPendingExpression(int index, const ZCalcSymbolArray& needed);
    // True when some expression is ready afterwards.
    bool NotifyOnSymbolsDefined(symbol* sym);
    void RemoveDefinedSymbols(ZCalcSymbolArray& needed) const;
    int NumReadyExpressions() const { return mReady.size(); }
    // The index released last; the list must not be empty.
    int PopReadyExpressionIndex();
    void CacheExpressionValidity(ZCalcScopedExpression* expression,
                                 ZCalcParserLib::ExpressionValidity validity);
    bool RetrieveExpressionValidity(ZCalcScopedExpression* expression,
                                    ZCalcParserLib::ExpressionValidity& validity) const;
    void CacheExpressionUnrecognizedCharacter(ZCalcScopedExpression* expression, QChar character);
    bool RetrieveExpressionUnrecognizedCharacter(ZCalcScopedExpression* expression, QChar& character) const;
    void ClearExpressionResources();

    // Replaces the first "." by "," (state 1) or the first "," by "." (state 2) of a number text.
    static bool ConvertConstant(char* text, CalcConversionState state);

private:
    void RecSaveAST(QDomElement& parent, const ASTNode* node);
    // Deeper than the parser's own limit is refused, so no walk of the tree recurses without bound.
    ASTNode* RecLoadAST(const QDomElement& element, int depth);
    bool LoadAttributeSymbol(const QDomElement& element, const QString& attribute, bool function, bool withID,
                             bool create, bool& unresolved, symbol*& sym);
    char* ConstructUnknownSymbolString(const QDomElement& element) const;
    symbol* PreferredFunctionSymbol(ZCalcParserLib::FuncType type, symbol* stored) const;
    void AdjustSmoothValueForVersion1File(ASTNode* call) const;
    // Takes the symbol off every waiting list; emptied lists become ready.
    void ReleaseSymbol(symbol* sym);

    ZCalcParser* mParser;
    ZCalcParserLib::ScopeType mScope;
    double mRulesVersion;
    std::map<int, std::unique_ptr<ZCalcSymbolArray>> mPending;
    QMap<ZCalcScopedExpression*, ZCalcParserLib::ExpressionValidity> mValidities;
    QMap<ZCalcScopedExpression*, QChar> mUnrecognizedCharacters;
    QList<int> mReady;
    QStringList mNamesWithoutDataSourceID;
    ZCalcSymbolArray mDefinedSymbols;
    CalcConversionState mConversionState = NoConversion;
    bool mDepthExceeded = false;
};
