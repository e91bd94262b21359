/*
 * Opens one kind of data source from an XML element, saves it into a new element of the same tag,
 * then asks for its names. The repository is started once per process and shared by later inputs,
 * while the source itself is built and destroyed within each call.
 */
#include "FuzzTarget.h"

#include "IDataStore.h"
#include "ZClockTimerMeasurement.h"
#include "ZDataTimer.h"
#include "ZDataValue.h"
#include "ZExperimentalConstant.h"
#include "ZIndexMeasurement.h"
#include "ZSensorMeasurement.h"
#include "ZTimeMeasurement.h"
#include "ZUserEnteredDataMeasurement.h"

#include <QUuid>

#include <memory>

namespace
{
std::unique_ptr<ZDataSource> MakeSource(ZData::IDataStore* store, uint8_t kind, const ExperimentUID& id)
{
    // The remainder maps every byte to a kind: 10 gives 2, a ZTimeMeasurement built with false,
    // and 7 or 15 reach the default.
    switch (kind % 8)
    {
    case 0:
        return std::make_unique<ZUserEnteredDataMeasurement>(store);
    case 1:
        return std::make_unique<ZSensorMeasurement>(store, id);
    case 2:
        return std::make_unique<ZTimeMeasurement>(store, id, false);
    case 3:
        return std::make_unique<ZTimeMeasurement>(store, id, true);
    case 4:
        return std::make_unique<ZClockTimerMeasurement>(store);
    case 5:
        return std::make_unique<ZExperimentalConstant>(store, id, true);
    case 6:
        return std::make_unique<ZClockTimerMeasurement>(store, id, true, true);
    default:
        return std::make_unique<ZIndexMeasurement>(store, id);
    }
}
} // namespace

// A data source's element from a document: the first byte chooses the kind of source, the rest is its
// XML. The source is opened inside a running repository, then saved again.
int FuzzOne(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    KavriFuzz::StagingFolder();
    // A static initializer runs only on the first call that gets here, so later inputs reuse the
    // running repository.
    static const bool started = []
    {
        ZDataValue::InitializeEnvironment();
        ZData::StartRepository();
        return true;
    }();
    (void)started;
    QDomDocument doc;
    QDomElement root = KavriFuzz::ParseRoot(data + 1, size - 1, doc);
    if (root.isNull())
        return 0;
    // A fixed identifier keeps a run repeatable: the same input meets the same id.
    const ExperimentUID id(QUuid(0x6b1d0c4e, 0x1f2a, 0x4c3b, 0x9d, 0x8e, 0x7f, 0x60, 0x51, 0x42, 0x33, 0x24));
    std::unique_ptr<ZDataSource> source =
        MakeSource(dynamic_cast<ZData::IDataStore*>(ZData::Repository()), data[0], id);
    source->Open(root);
    QDomElement saved = doc.createElement(root.tagName());
    source->Save(saved);
    source->GetLongName();
    source->GetGenericName();
    source->GetQualifiedLongName();
    return 0;
}
