/*
 * Gives a walk its column data: a node's measurement index is mapped through the dependency list
 * to a bundle input, which is read at the context's row; an index without an input is answered
 * before the bundle is touched.
 */
#include "ZCalcEvaluationData.h"
#include "IDataBundlenD.h"
#include "ZDataIdentifiers.h"
#include "ZExpressionDataDependencyInfo.h"

ZCalcEvaluationData::ZCalcEvaluationData() : dataSet(ZData::NullSetID) {}

unsigned int ZCalcEvaluationData::GetDataSize() const
{
    return bundle ? bundle->GetAlignedDataSize() : 0;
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
