#include "ZCalcEvaluationData.h"
#include "IDataBundlenD.h"
#include "ZDataIdentifiers.h"
#include "ZExpressionDataDependencyInfo.h"

ZCalcResultData::ZCalcResultData(const ZCalcEvaluationData& context)
    : code(context.code), x(context.x), y(context.y)
{
}

ZCalcEvaluationData::ZCalcEvaluationData() : dataSet(ZData::NullSetID) {}

unsigned int ZCalcEvaluationData::GetDataSize() const
{
    return bundle ? bundle->GetAlignedDataSize() : 0;
}

unsigned int ZCalcEvaluationData::MapMeasurementIndexToInputIndex(unsigned int measurementIndex) const
{
    if (!dependencies || measurementIndex >= unsigned(dependencies->size()))
        return NoInput;
    return unsigned(dependencies->at(int(measurementIndex)).InputIndex);
}

unsigned int ZCalcEvaluationData::GetDataAtMeasurementIndex(unsigned int measurementIndex, unsigned int,
                                                            ZDataValue& value) const
{
    const unsigned int input = MapMeasurementIndexToInputIndex(measurementIndex);
    if (input == NoInput)
        return NoMappedInput;
    if (!bundle)
        return NoBundle;
    return unsigned(bundle->GetDataFromInput(input, row, value));
}
