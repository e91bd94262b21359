/*
 * Reads and writes the error settings of one data input at a time: the type, fixed amounts, data
 * columns, number formatter and visibility. The ZDataBundle methods turn an input index into a
 * ZDataInput through ValidInput and work on that object, which holds the state. When there is no
 * such input, setters do nothing and getters answer with a neutral value, so a caller can't tell a
 * bad index from a real zero or default. Column tokens take a longer path, because a data set may
 * first have to be chosen for them. The ZDataBundleSeam methods at the end forward to these.
 */
#include "IDataStore.h"
#include "ZDataBundle.h"
#include "ZDataBundleSeam.h"
#include "ZDataInput.h"

using ZData::ErrorUncertaintyType;
using ZData::ErrorUncertaintyValue;

namespace
{
// Guards GetErrorUncertainty against an enum value that names neither side; such a value reads as
// 0.0 there and does not reach the input.
bool IsSide(ErrorUncertaintyValue::Enum side)
{
    return side == ErrorUncertaintyValue::Maximum || side == ErrorUncertaintyValue::Minimum;
}
} // namespace

// The order matters: the input first sets up its own uncertainty state, and only then are its
// tokens read back and stored again. Going through this bundle's SetErrorUncertaintyDataToken, not
// the input's own setter, is what runs the choice of a data set for a token that has none.
void ZDataBundle::InitializeUncertainty(unsigned int input)
{
    ZDataInput* in = ValidInput(input);
    if (in == nullptr)
        return;
    in->InitializeUncertainty();
    // Setting each column token again lets the error inputs find their data sets.
    for (ErrorUncertaintyValue::Enum side : {ErrorUncertaintyValue::Maximum, ErrorUncertaintyValue::Minimum})
        SetErrorUncertaintyDataToken(input, side, in->GetErrorUncertaintyDataToken(side));
    // Set after both tokens have been stored, so it is the last word on this flag whatever the
    // setters above did.
    in->SetUncertaintyFollowsSource(true);
}

double ZDataBundle::GetErrorUncertaintyValueAtIndexFromInput(unsigned int input, unsigned int row,
                                                             ErrorUncertaintyValue::Enum side) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetErrorValueAtIndex(row, side) : 0.0;
}

double ZDataBundle::GetDefaultErrorUncertainty(unsigned int input, ErrorUncertaintyType::Enum type,
                                               ErrorUncertaintyValue::Enum side) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetDefaultErrorUncertainty(type, side) : 0.0;
}

// Answers only with a fixed amount. When the type is FromDataColumns the error differs from row to
// row, so this gives 0.0 and the caller has to use GetErrorUncertaintyValueAtIndexFromInput with a
// row.
double ZDataBundle::GetErrorUncertainty(unsigned int input, ErrorUncertaintyValue::Enum side) const
{
    ZDataInput* in = ValidInput(input);
    if (in == nullptr || !IsSide(side) ||
        in->GetErrorUncertaintyType() == ErrorUncertaintyType::FromDataColumns)
        return 0.0;
    return in->GetErrorUncertainty(side);
}

// Unlike the getter, this checks neither the side nor the type. An amount can therefore be handed
// over while the type is FromDataColumns, but GetErrorUncertainty goes on answering 0.0 until the
// type changes.
void ZDataBundle::SetErrorUncertainty(unsigned int input, ErrorUncertaintyValue::Enum side, double amount)
{
    if (ZDataInput* in = ValidInput(input))
        in->SetErrorUncertainty(side, amount);
}

ZDataToken ZDataBundle::GetErrorUncertaintyDataToken(unsigned int input,
                                                     ErrorUncertaintyValue::Enum side) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetErrorUncertaintyDataToken(side) : ZDataToken::EMPTY_TOKEN;
}

// The token is taken by value because it may be rebuilt here before it is stored. A token that
// already names a data set is stored as it came; the chosen set is used only to fill a gap.
void ZDataBundle::SetErrorUncertaintyDataToken(unsigned int input, ErrorUncertaintyValue::Enum side,
                                               ZDataToken token)
{
    ZDataInput* in = ValidInput(input);
    if (in == nullptr)
        return;
    const ExperimentUID chosen = GetDataSetForErrorInput(input, side, token);
    // Only the data set is replaced; the data source, source type and unit are carried over from
    // the caller's token. If the choice also gave NullSetID, the token is stored without a data
    // set.
    if (token.GetDataSetID() == ZData::NullSetID)
        token = ZDataToken(token.GetDataSourceID(), chosen, token.GetDataSourceType(), token.GetUnitType());
    in->SetErrorUncertaintyDataToken(token, side);
}

ZDataToken ZDataBundle::GetDefaultErrorUncertaintyDataToken(unsigned int input,
                                                            ErrorUncertaintyValue::Enum side) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetDefaultErrorUncertaintyDataToken(side) : ZDataToken::EMPTY_TOKEN;
}

ErrorUncertaintyType::Enum ZDataBundle::GetDefaultErrorUncertaintyType(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetDefaultErrorUncertaintyType() : ErrorUncertaintyType::DefaultAccuracy;
}

// DefaultAccuracy doubles as the answer for a missing input, so it does not prove that the input
// exists.
ErrorUncertaintyType::Enum ZDataBundle::GetErrorUncertaintyType(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetErrorUncertaintyType() : ErrorUncertaintyType::DefaultAccuracy;
}

void ZDataBundle::SetErrorUncertaintyType(unsigned int input, ErrorUncertaintyType::Enum type)
{
    if (ZDataInput* in = ValidInput(input))
        in->SetErrorUncertaintyType(type);
}

ZNumberFormatter ZDataBundle::GetNumberFormatterForInputError(unsigned int input,
                                                              ErrorUncertaintyValue::Enum side) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr ? in->GetNumberFormatterForError(side) : ZNumberFormatter();
}

// No side is passed, so one formatter is given for the input's error as a whole, although the
// getter above asks for a side.
void ZDataBundle::SetNumberFormatterForInputError(unsigned int input, const ZNumberFormatter& formatter)
{
    if (ZDataInput* in = ValidInput(input))
        in->SetNumberFormatterForError(formatter);
}

void ZDataBundle::SetErrorVisibility(unsigned int input, bool visible)
{
    if (ZDataInput* in = ValidInput(input))
        in->SetErrorVisibility(visible);
}

bool ZDataBundle::GetErrorVisibility(unsigned int input) const
{
    ZDataInput* in = ValidInput(input);
    return in != nullptr && in->GetErrorVisibility();
}

// Picks the data set for one error column. The data source is looked up from the token, while the
// current state comes from the input's own error input for that side. A missing input ends the
// choice with NullSetID, which SetErrorUncertaintyDataToken then treats as no data set.
ExperimentUID ZDataBundle::GetDataSetForErrorInput(unsigned int inputIndex, ErrorUncertaintyValue::Enum which,
                                                   ZDataToken token)
{
    ZDataInput* in = ValidInput(inputIndex);
    if (in == nullptr)
        return ZData::NullSetID;
    // The store is turned into a plain pointer once and tested, so a bundle without a store goes
    // on with a null source; ChooseDataSetID has to cope with that null.
    ZData::IRepository* repository = mStore;
    ZData::IDataSource* source =
        repository != nullptr ? repository->GetDataSource(token.GetDataSourceID()) : nullptr;
    return ChooseDataSetID(in->GetErrorInput(which), source, token.GetDataSetID(), true);
}

// --- The public interface passes them on ---

void ZDataBundleSeam::InitializeUncertainty(unsigned int input)
{
    // The class name in front of the call is essential here and in the methods below. Without it
    // the name would resolve to this same method, which would call itself without end.
    ZDataBundle::InitializeUncertainty(input);
}

double ZDataBundleSeam::GetErrorUncertaintyValueAtIndexFromInput(unsigned int input, unsigned int row,
                                                                 ErrorUncertaintyValue::Enum side) const
{
    return ZDataBundle::GetErrorUncertaintyValueAtIndexFromInput(input, row, side);
}

double ZDataBundleSeam::GetDefaultErrorUncertainty(unsigned int input, ErrorUncertaintyType::Enum type,
                                                   ErrorUncertaintyValue::Enum side) const
{
    return ZDataBundle::GetDefaultErrorUncertainty(input, type, side);
}

double ZDataBundleSeam::GetErrorUncertainty(unsigned int input, ErrorUncertaintyValue::Enum side) const
{
    return ZDataBundle::GetErrorUncertainty(input, side);
}

void ZDataBundleSeam::SetErrorUncertainty(unsigned int input, ErrorUncertaintyValue::Enum side, double amount)
{
    ZDataBundle::SetErrorUncertainty(input, side, amount);
}

ZDataToken ZDataBundleSeam::GetErrorUncertaintyDataToken(unsigned int input,
                                                         ErrorUncertaintyValue::Enum side) const
{
    return ZDataBundle::GetErrorUncertaintyDataToken(input, side);
}

// The caller's token is passed by const reference and copied on the way into ZDataBundle, so
// filling in a data set there does not alter the caller's object.
void ZDataBundleSeam::SetErrorUncertaintyDataToken(unsigned int input, ErrorUncertaintyValue::Enum side,
                                                   const ZDataToken& token)
{
    ZDataBundle::SetErrorUncertaintyDataToken(input, side, token);
}

ZDataToken ZDataBundleSeam::GetDefaultErrorUncertaintyDataToken(unsigned int input,
                                                                ErrorUncertaintyValue::Enum side) const
{
    return ZDataBundle::GetDefaultErrorUncertaintyDataToken(input, side);
}

ErrorUncertaintyType::Enum ZDataBundleSeam::GetDefaultErrorUncertaintyType(unsigned int input) const
{
    return ZDataBundle::GetDefaultErrorUncertaintyType(input);
}

ErrorUncertaintyType::Enum ZDataBundleSeam::GetErrorUncertaintyType(unsigned int input) const
{
    return ZDataBundle::GetErrorUncertaintyType(input);
}

void ZDataBundleSeam::SetErrorUncertaintyType(unsigned int input, ErrorUncertaintyType::Enum type)
{
    ZDataBundle::SetErrorUncertaintyType(input, type);
}

// With no side given, the formatter of the Maximum side stands for both. Callers that need the
// Minimum side must use the overload below.
ZNumberFormatter ZDataBundleSeam::GetNumberFormatterForInputError(unsigned int input) const
{
    return ZDataBundle::GetNumberFormatterForInputError(input, ErrorUncertaintyValue::Maximum);
}

ZNumberFormatter ZDataBundleSeam::GetNumberFormatterForInputError(unsigned int input,
                                                                  ErrorUncertaintyValue::Enum side) const
{
    return ZDataBundle::GetNumberFormatterForInputError(input, side);
}

void ZDataBundleSeam::SetNumberFormatterForInputError(unsigned int input, const ZNumberFormatter& formatter)
{
    ZDataBundle::SetNumberFormatterForInputError(input, formatter);
}

void ZDataBundleSeam::SetErrorVisibility(unsigned int input, bool visible)
{
    ZDataBundle::SetErrorVisibility(input, visible);
}

bool ZDataBundleSeam::GetErrorVisibility(unsigned int input) const
{
    return ZDataBundle::GetErrorVisibility(input);
}
