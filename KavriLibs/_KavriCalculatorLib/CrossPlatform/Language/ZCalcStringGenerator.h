#pragma once
#include "ExperimentUID.h"
#include "ExpressionConfigurationInfo.h"
#include "ICalculationLanguageTexts.h"
#include "ZCalcParserLib.h"
#include "ZCalcTextLayout.h"
#include <QString>

struct ASTNode;
struct ExpressionResultInfo;
struct symbol;

namespace ZData
{
class IRepository;
}

// Writes a tree back as the user typed it: parentheses from parenthesis nodes, blanks from the spacing
// counts, numbers from their source text; in markup, erroneous parts red. Also writes the tree as
// presentation MathML: for the expression display (white on a dark ground, errors red) or as a standalone
// math element without colours. Built on the stack for one generation.
class ZCalcStringGenerator
{
public:
    // The element kinds whose tags the MathML writer asks for.
    enum mmlTagType : int
    {
        mmlMath = 1,
        mmlRow = 2,
        mmlOperator = 3,
        mmlNumber = 4,
        mmlIdentifier = 5,
        mmlMeasIdentifier = 6,
        mmlMeasStyle = 7,
        mmlFraction = 8,
        mmlSuperscript = 9,
        mmlSubscript = 10,
        mmlFenced = 11,
        mmlTableRow = 12
    };
    // Switches of the flag-word form of GenerateMMLString.
    static constexpr unsigned int kMMLTableRow = 0x1000;
    static constexpr unsigned int kMMLShowValue = 0x2000;
    static constexpr unsigned int kMMLStandalone = 0x4000;

    // Switches in order: markup, omit assignment target, show latest run name, use source identifiers,
    // omit lone units.
    ZCalcStringGenerator(const ExpressionConfigurationInfo& config, ASTNode* root, ExpressionResultInfo* info,
                         bool useMarkup, bool omitAssignmentTarget, bool showLatestRunName, bool useSourceIDs,
                         bool omitLoneUnits);
    ~ZCalcStringGenerator() = default;

    void SetUseDirectionMarks(bool use) { mUseDirectionMarks = use; }
    // The texts of the user's language; without them function names are the English ones and the
    // calculator's own words are left out. The texts outlive the generator.
    void SetLanguageTexts(const ZCalcParserLib::ICalculationLanguageTexts* texts) { mTexts = texts; }
    // The repository whose sources name the units, runs and number formats shown; without one, units
    // take the catalogue's names and values a plain format. It outlives the generator.
    void SetRepository(const ZData::IRepository* repository) { mRepository = repository; }
    ExpressionResultInfo* GetResultInfo() const { return mResultInfo; }
    bool GetUsesDecimalComma() const { return mUsesDecimalComma; }
    // The whole tree into text (empty without a root); always 0.
    int GenerateInfixString(QString& text);

    // The whole tree as MathML into text; without a root the text is left as it was. The source formats
    // the value shown after "=" with showValue; width is that gap's width (default "+2em"). Always 0.
    int GenerateMMLString(QString& text, const ExperimentUID& source, bool tableRow, bool showValue,
                          bool standalone, const QString* width);
    // The same with the switches as a flag word; the gap keeps its default width.
    int GenerateMMLString(QString& text, const ExperimentUID& source, unsigned int flags,
                          const QString* width);
    // The opening tag of a kind for closing 0, else its closing tag; empty for an unknown kind.
    QString gettag(mmlTagType type, int closing) const;
    // Runs of underscores reduced to one; none left in front of a subscript digit unless one precedes.
    static QString RemoveExtraneousUnderscores(const QString& name);

    // The superscript form of a number text; allDigits tells whether every character was a digit (a
    // leading "-" counts as one).
    static QString ConvertNumberStringToSuperscript(const char* text, bool& allDigits);
    // The display name of a reference (with its qualifier) or of an assignment target.
    QString GenerateSymbolName(ASTNode* node, ASTNode* qualifier, bool suppressQuotes, bool assignmentTarget);
    // The symbol's name, or its identifier form when source identifiers are asked for.
    QString GenerateSymbolName(const symbol* sym) const;
    // The text of the qualifier's unit for that symbol's source.
    bool OwnsValidUnitName(const symbol* sym, const ASTNode* qualifier, QString& unit) const;
    // The name of the run the qualifier selects.
    bool OwnsValidRunName(const symbol* sym, const ASTNode* qualifier, QString& run) const;

private:
    // A rendering of the text layout into the generator's text: as typed, or as MathML.
    class Writer : public ZCalcTextLayout
    {
    public:
        explicit Writer(ZCalcStringGenerator& generator)
            : ZCalcTextLayout(QLatin1Char(generator.mArgSeparator)), mGenerator(generator)
        {
        }

    protected:
        void Append(const QString& text) override { mGenerator.mText += text; }

        ZCalcStringGenerator& mGenerator;
    };
    class InfixWriter;
    class MathMLWriter;

    void RestoreSpacing(int count);
    void AppendNumStr(const ASTNode* node);
    QString GetOpStr(ZCalcParserLib::NodeType type) const;
    static bool ImplicitMultiplicationRequiresSpace(const ASTNode* node);
    static QString ToSuperscript(const ASTNode* node);
    // The blanks the writer puts first when it writes the operand under the parent.
    static int LeadingSpacing(const ASTNode* operand, ZCalcParserLib::NodeType parent);
    void AppendRightToLeftMark();
    void AppendDirectionMark();
    QString WrapPlainName(const QString& name, const symbol* sym, bool red, bool assignmentTarget) const;
    QString LatestRunText() const;
    QString FunctionName(ZCalcParserLib::FuncType type) const;
    QString ResourceString(ZCalcParserLib::CalcStringResourceID id) const;

    // MathML: the value after the expression and the text of a failed parse.
    void GenMMLValue(const ExperimentUID& source, const QString* width);
    void GenMMLExpressionText(const ASTNode* node);
    static void SplitString(const char* text, int length, unsigned int start, unsigned char count,
                            QString& before, QString& error, QString& after);
    // Arguments n1 and n2 of a call; for a transformed call its data and independent arguments.
    static bool GetFunctionArguments(ASTNode* call, int n1, int n2, ASTNode** first, ASTNode** second);
    static ASTNode* getfuncarg(ASTNode* call, int n);

    // MathML of names: subscripts from underscores and subscript digits, a column's unit and run.
    void genmmlname(mmlTagType type, QString name, bool quoted, const symbol* sym, const ASTNode* qualifier);
    void genmmlelem(mmlTagType type, const QString& text);
    void genmmlnamerec(const QString& name);
    void genmmlnameuscrec(const QString& name);
    void genmmlnamesubrec(const QString& name);
    void genmmlnamesub(const QString& name, int baseLength, int subscriptLength, bool digits);
    void genmmlsubnumelem(const QString& digits);
    void genmmlnamesuffix(const symbol* sym, const ASTNode* qualifier);

    bool mUseMarkup;
    bool mStandaloneMML = false;
    bool mOmitAssignmentTarget;
    bool mShowLatestRunName;
    bool mUseSourceIDs;
    bool mOmitLoneUnits;
    bool mUsesDecimalComma;
    const ZCalcParserLib::ICalculationLanguageTexts* mTexts = nullptr;
    const ZData::IRepository* mRepository = nullptr;
    char mArgSeparator;
    // A red style of an erroneous node is open: nested nodes get no white.
    bool mColorStyleOpen = false;
    bool mUseDirectionMarks = true;
    bool mRightToLeft;
    QString mText;
    ASTNode* mRoot;
    ExpressionResultInfo* mResultInfo;
};
