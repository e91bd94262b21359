#pragma once
#include "ExpressionConfigurationInfo.h"
#include "ZCalcParserLib.h"
#include <QString>

struct ASTNode;
struct ExpressionResultInfo;
struct symbol;
struct symlist;

// Writes a tree back as the user typed it: parentheses from parenthesis nodes, blanks from the spacing
// counts, numbers from their source text; in markup, erroneous parts red. Built on the stack for one
// generation.
class ZCalcStringGenerator
{
public:
    // Switches in order: markup, omit assignment target, show latest run name, use source identifiers,
    // omit lone units.
    ZCalcStringGenerator(const ExpressionConfigurationInfo& config, ASTNode* root, ExpressionResultInfo* info,
                         bool useMarkup, bool omitAssignmentTarget, bool showLatestRunName, bool useSourceIDs,
                         bool omitLoneUnits);
    ~ZCalcStringGenerator() = default;

    void SetUseDirectionMarks(bool use) { mUseDirectionMarks = use; }
    ExpressionResultInfo* GetResultInfo() const { return mResultInfo; }
    bool GetUsesDecimalComma() const { return mUsesDecimalComma; }
    // The whole tree into text (empty without a root); always 0.
    int GenerateInfixString(QString& text);

    // The superscript form of a number text; allDigits tells whether every character was a digit (a
    // leading "-" counts as one).
    static QString ConvertNumberStringToSuperscript(const char* text, bool& allDigits);
    // The display name of a reference (with its qualifier) or of an assignment target.
    QString GenerateSymbolName(ASTNode* node, ASTNode* qualifier, bool suppressQuotes, bool assignmentTarget);
    // The symbol's name, or its identifier form when source identifiers are asked for.
    QString GenerateSymbolName(const symbol* sym) const;
    // The text of the qualifier's unit for that symbol's source.
    static bool OwnsValidUnitName(const symbol* sym, const ASTNode* qualifier, QString& unit);
    // The name of the run the qualifier selects.
    static bool OwnsValidRunName(const symbol* sym, const ASTNode* qualifier, QString& run);

private:
    void RecGenInfix(ASTNode* node, int depth, int unused);
    void RecGenInfixArguments(const symlist* parameters);
    // finalCount: the blanks the owner recorded before the closing ";".
    void RecGenInfixStatements(ASTNode* node, int depth, int unused, bool braces, int finalCount);
    void RestoreSpacing(int count);
    void AppendNumStr(const ASTNode* node);
    QString GetOpStr(ZCalcParserLib::NodeType type) const;
    static bool ImplicitMultiplicationRequiresSpace(const ASTNode* node);
    static QString ToSuperscript(const ASTNode* node);
    // A two-operand node's operand, in parentheses when the tree's shape needs them.
    void Operand(ASTNode* operand, ZCalcParserLib::NodeType parent, int depth);
    void AppendRightToLeftMark();
    void AppendDirectionMark();
    QString WrapPlainName(const QString& name, const symbol* sym, bool red, bool assignmentTarget) const;
    static QString LatestRunText();

    bool mUseMarkup;
    bool mOmitAssignmentTarget;
    bool mShowLatestRunName;
    bool mUseSourceIDs;
    bool mOmitLoneUnits;
    bool mUsesDecimalComma;
    char mArgSeparator;
    bool mUseDirectionMarks = true;
    bool mRightToLeft;
    QString mText;
    ASTNode* mRoot;
    ExpressionResultInfo* mResultInfo;
};
