/*
 * Answers reads of a computed column by handing each x to the bound expression, so both sizes are
 * zero and clearing has nothing to drop. The tolerance is the only state saved to a document.
 * Until an expression is bound, EvaluateAt reports a missing connection.
 */
#include "ZEvaluationCache.h"

#include "DomUtils.h"
#include "ZDataConstants.h"
#include "_CacheAttributes.h"

#include <QDomElement>

using ZData::DataError;

ZEvaluationCache::ZEvaluationCache(ZCalculationSupport::ICalculationExpression* expression)
    : mEpsilon(NewEpsilon), mExpression(expression)
{
}

void ZEvaluationCache::Save(QDomElement& element)
{
    DomUtils::SetAttribute(element, kEpsilonAttr, QString::number(mEpsilon, 'g', 16));
}

void ZEvaluationCache::Open(QDomElement& element)
{
    // Assigned first, so an attribute that is missing or does not parse leaves this fallback, not
    // the previous tolerance or NewEpsilon.
    mEpsilon = ZData::MaxMeasurementResolution;
    if (element.hasAttribute(kEpsilonAttr))
    {
        bool ok = false;
        const double epsilon = element.attribute(kEpsilonAttr).toDouble(&ok);
        if (ok)
            mEpsilon = epsilon;
    }
}

int ZEvaluationCache::GetStorageType()
{
    return StorageType::Evaluation;
}

bool ZEvaluationCache::IsGeneratedStorage()
{
    return true;
}

double ZEvaluationCache::GetEpsilon()
{
    return mEpsilon;
}

IDataStorage::Result ZEvaluationCache::SetEpsilon(double epsilon)
{
    mEpsilon = epsilon;
    return DataError::NoError;
}

IDataStorage* ZEvaluationCache::Clone()
{
    // The expression belongs to the model that owns this storage; a copy is bound by its own owner.
    return new ZEvaluationCache(nullptr);
}

IDataStorage::Result ZEvaluationCache::ClearCache()
{
    return DataError::NoError;
}

unsigned int ZEvaluationCache::GetDataSize()
{
    return 0;
}

unsigned int ZEvaluationCache::GetNonPreviewDataSize()
{
    return 0;
}

IDataStorage::Result ZEvaluationCache::EvaluateAt(const ZDataValue& x, ZDataValue& result)
{
    // Emptied before the check, so a failed call without an expression leaves no old value behind.
    result.SetEmpty();
    if (!mExpression)
        return DataError::NoDataConnection;
    // Zero means success; any other code becomes InvalidValue.
    return mExpression->OnEvaluate(x, result) == 0 ? DataError::NoError : DataError::InvalidValue;
}
