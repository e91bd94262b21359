#include "FuzzTarget.h"
#include "StorageExercise.h"

#include "ZDataCache.h"
#include "ZDataSegment.h"

// A segment's element from a document ("DataSegmentElement" with its dependent and independent storage
// elements), opened against small real block files in the staging folder, then read, edited and saved.
int FuzzOne(const uint8_t* data, size_t size)
{
    KavriFuzz::WriteSampleBlockFiles();
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data, size, doc);
    if (!root.isNull())
    {
        auto* dependent = new ZDataCache(false);
        dependent->Initialize(0);
        auto* independent = new ZDataCache(false);
        independent->Initialize(0);
        ZDataSegment segment(dependent, independent, nullptr);
        segment.Open(root);
        KavriFuzz::ExerciseStorage(*segment.GetDependentStorage(), doc);
        KavriFuzz::ExerciseStorage(*segment.GetIndependentStorage(), doc);
        QDomElement saved = doc.createElement(QStringLiteral("DataSegmentElement"));
        segment.Save(saved);
    }
    KavriFuzz::CheckOutsideUntouched();
    return 0;
}
