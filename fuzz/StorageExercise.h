#pragma once
#include "IDataStorage.h"

#include <QDomDocument>
#include <QString>

namespace KavriFuzz
{
// Small real block files in the staging "data" folder, written afresh for every input: numbers, texts,
// an empty file, a link to a file outside and a second hard link of that file.
void WriteSampleBlockFiles();
// The relative path of the sample block file k (0 .. 4) as a document names it.
QString SampleBlockFile(int k);

// Reads everything a storage holds, edits it a little, copies it and saves it again.
void ExerciseStorage(IDataStorage& storage, QDomDocument& doc);

// Fails when the file outside the staging folder was changed or a file appeared beside it.
void CheckOutsideUntouched();
} // namespace KavriFuzz
