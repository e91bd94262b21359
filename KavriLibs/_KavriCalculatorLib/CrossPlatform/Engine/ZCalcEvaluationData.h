#pragma once
#include "ExperimentUID.h"
#include "ZCalcResultData.h"
#include "ZDataEnums.h"
#include "ZExpressionDataDependencyInfo.h"
#include <QList>
#include <QVector>

namespace ZData
{
class IDataBundlenD;
}

// The context one evaluation carries through a tree. The pointers are not owned.
class ZCalcEvaluationData : public ZCalcResultData
{
public:
    static constexpr unsigned int NoInput = 0xFFFFFFFFu;
    // Answers of GetDataAtMeasurementIndex besides the bundle's own.
    static constexpr unsigned int NoMappedInput = 6;
    static constexpr unsigned int NoBundle = 8;

    ZCalcEvaluationData();

    unsigned int GetDataSize() const;
    unsigned int MapMeasurementIndexToInputIndex(unsigned int measurementIndex) const
    {
        return InputIndexOf(dependencies, measurementIndex);
    }
    static unsigned int InputIndexOf(const QList<ZExpressionDataDependencyInfo>* dependencies,
                                     unsigned int measurementIndex)
    {
        if (!dependencies || measurementIndex >= unsigned(dependencies->size()))
            return NoInput;
        return unsigned(dependencies->at(int(measurementIndex)).InputIndex);
    }
    // The dependency's value at the context's row; the second argument is not consulted.
    unsigned int GetDataAtMeasurementIndex(unsigned int measurementIndex, unsigned int,
                                           ZDataValue& value) const;

    ExperimentUID dataSet;
    unsigned int row = 0;
    const ZDataValue* fallbackX = nullptr;
    const QVector<ZData::CurveFit::Params>* parameters = nullptr;
    ZData::IDataBundlenD* bundle = nullptr;
    QList<ZExpressionDataDependencyInfo>* dependencies = nullptr;
};

inline ZCalcResultData::ZCalcResultData(const ZCalcEvaluationData& context)
    : code(context.code), x(context.x), y(context.y)
{
}
