#pragma once
#include "ExperimentUID.h"

// Identifiers fixed in the program so that documents written at one time find these objects later.
// All are constant-initialised, so they are valid during any other static initialisation.
namespace ZData
{
extern const ExperimentUID NullDataSourceID;
extern const ExperimentUID NullSetID;
extern const ExperimentUID NullUniqueGroupID;
extern const ExperimentUID NullSelectionID;
extern const ExperimentUID NullSelectionScopeID;
extern const ExperimentUID InvalidSetID;
extern const ExperimentUID LatestDataSet;
extern const ExperimentUID AutoSetID;
extern const ExperimentUID IndexSetID;
extern const ExperimentUID FrequencySetID;
extern const ExperimentUID ReplaySetID;
extern const ExperimentUID MasterWavelengthMeasurementID;
extern const ExperimentUID MasterIndexSourceID;
extern const ExperimentUID MasterFrequencySourceID;
extern const ExperimentUID UseCurrentSourceID;

namespace DataParameter
{
extern const ExperimentUID RunNumber;
extern const ExperimentUID RunName;
extern const ExperimentUID RunStartTime;
extern const ExperimentUID RunStopTime;
extern const ExperimentUID RecordingStartTime;
extern const ExperimentUID SampleRates;
extern const ExperimentUID RecordingMode;
} // namespace DataParameter
} // namespace ZData

// Reads at most the first 38 characters (a braced identifier) of text; anything else gives the null
// identifier.
ExperimentUID StringToExperimentUID(const char* text);
