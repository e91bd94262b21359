#pragma once
#include "IUserCurveFitExpression.h"
#include "IUserCurveFitExpressionAccess.h"
#include <QList>
#include <cstdint>
#include <memory>

struct symbol;
class ZCalcExpression;
class ZDataValue;
class ZCalcRowProgram;
class ZCalcScopeContainer;

// A curve-fit model typed by the user: parsed into a private scope of its own, its variables are its
// free parameters and, once chosen, one independent variable. Parameters read their value from the fit's
// parameter vector by their index in the variable list; the independent variable holds the x of the
// evaluation in progress, so one object is evaluated by one thread at a time. Parsing uses the
// calculation manager's parser and runs on its thread.
class ZUserCurveFitExpression : public ZCalculationSupport::IUserCurveFitExpression,
                                public ZCalcParserLib::IUserCurveFitExpressionAccess
{
public:
    ZUserCurveFitExpression();
    ~ZUserCurveFitExpression() override;
    ZUserCurveFitExpression(const ZUserCurveFitExpression&) = delete;
    ZUserCurveFitExpression& operator=(const ZUserCurveFitExpression&) = delete;

    // The evaluation side.
    int QueryVariableCount(bool includeIndependent) const override;
    bool EvaluateExpression(double x, const QVector<ZData::CurveFit::Params>& parameters, double& y) override;

    // The editing side.
    void ParseExpression(const QString& text) override;
    QString GetExpression(bool markup) override;
    QString GetExpressionFormatString() override;
    ZCalcParserLib::ExpressionValidity GetExpressionValidity(QChar& c) override;
    int GetVariableCount(bool includeIndependent) const override;
    bool GetVariableNames(bool includeIndependent, QStringList& names) const override;
    int IdentifyIndependentVariable(const QString& name) override;
    int ReplaceIndependentVariable(const QString& oldName, const QString& newName) override;

    // -1 when the index is outside the variable list.
    int IdentifyIndependentVariable(int index);
    // None without a private scope.
    symbol* GetVariableSymbol(const QString& name) const;
    // Logs every successful evaluation.
    void SetTrace(bool trace) { mTrace = trace ? 1 : 0; }

    // The model's trees point at the parser's function table and constants, which a reset of the
    // calculation manager replaces: the model is dropped before and parsed again after it.
    void ReleaseModelForReset();
    void RestoreModelAfterReset();

private:
    // The model's expression object, held by its slot of the private scope; none without model.
    ZCalcExpression* Model() const;
    void PrepareScopeContainer();
    void OrganizeParameters();
    // The text of the model; the independent variable's name replaced when given.
    QString GenerateText(bool markup, const char* independentName, bool directionMarks = true);
    // The model's value by its compiled program; false where the tree walk has to give it.
    bool RunProgram(const QVector<ZData::CurveFit::Params>& parameters, ZDataValue& value);
    // At every change of the model, so that the program never runs over the words of an old tree.
    void ForgetProgram();

    int32_t mTrace = 0;
    int32_t mExpressionIndex = -1;
    symbol* mIndependent = nullptr;
    std::unique_ptr<ZCalcScopeContainer> mContainer;
    QList<symbol*> mVariables;
    // A fit evaluates the model at every row of every iteration: a flat program of its tree does that,
    // compiled again when the model changes; one that does not compile is not tried again until then.
    std::unique_ptr<ZCalcRowProgram> mProgram;
    bool mProgramTried = false;
    // Kept across a reset of the calculation manager.
    QString mResetText;
    QString mResetIndependent;
    bool mResetPending = false;
};
