#pragma once
#include "ICalculationExpression.h"
#include "IDataStorage.h"

// The y column of a model: holds nothing and answers EvaluateAt through a calculator expression.
class ZEvaluationCache : public IDataStorage
{
public:
    // The tolerance of a new storage and of a copy.
    static constexpr double NewEpsilon = 1e-7;

    // The expression is not owned; its owner binds it again after a document is opened.
    explicit ZEvaluationCache(ZCalculationSupport::ICalculationExpression* expression = nullptr);

    // "CacheEpsilon".
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    int GetStorageType() override;
    bool IsGeneratedStorage() override;
    double GetEpsilon() override;
    Result SetEpsilon(double epsilon) override;
    IDataStorage* Clone() override;
    Result ClearCache() override;
    unsigned int GetDataSize() override;
    unsigned int GetNonPreviewDataSize() override;
    Result EvaluateAt(const ZDataValue& x, ZDataValue& result) override;

    ZCalculationSupport::ICalculationExpression* GetExpression() const { return mExpression; }
    void SetExpression(ZCalculationSupport::ICalculationExpression* expression) { mExpression = expression; }

private:
    double mEpsilon = NewEpsilon;
    ZCalculationSupport::ICalculationExpression* mExpression = nullptr;
};
