#pragma once
#include "ZDataChangedEventArgs.h"
#include "ZDataSetAddedEventArgs.h"
#include "ZDataSetDeletedEventArgs.h"
#include "ZDataSetUndeletedEventArgs.h"
#include "ZDataSetsTrackRunsChangedEventArgs.h"
#include "ZDataSourceDeletedEventArgs.h"
#include "ZDataSourceUndeletedEventArgs.h"
#include "ZUnitChangedEventArgs.h"

class ZDataAssociation;
class ZDataSet;

// The owner of data associations: each event of a followed measurement or data set reaches it as one
// call, with the association first and the raiser's arguments unchanged.
class ZDataAssociationContainer
{
public:
    virtual ~ZDataAssociationContainer() = default;

    virtual void NotifyBaseUnitChanged(ZDataAssociation& association, ZData::ZUnitChangedEventArgs& args) = 0;
    virtual void NotifyDefaultUnitChanged(ZDataAssociation& association,
                                          ZData::ZUnitChangedEventArgs& args) = 0;
    virtual void NotifyDataSetAdded(ZDataAssociation& association, ZData::ZDataSetAddedEventArgs& args) = 0;
    // Any removed set of the measurement, followed or not.
    virtual void NotifyDataSetDeleted(ZDataAssociation& association,
                                      ZData::ZDataSetDeletedEventArgs& args) = 0;
    virtual void NotifyDataSetUndeleted(ZDataAssociation& association,
                                        ZData::ZDataSetUndeletedEventArgs& args) = 0;
    // A new set of the followed run number took the place of the specific set.
    virtual void NotifyDataSetReplaced(ZDataAssociation& association,
                                       ZData::ZDataSetAddedEventArgs& args) = 0;
    virtual void NotifyDataSetsTrackRunsChanged(ZDataAssociation& association,
                                                ZData::ZDataSetsTrackRunsChangedEventArgs& args) = 0;
    virtual void NotifyDataSourceDeleted(ZDataAssociation& association,
                                         ZData::ZDataSourceDeletedEventArgs& args) = 0;
    virtual void NotifyDataSourceUndeleted(ZDataAssociation& association,
                                           ZData::ZDataSourceUndeletedEventArgs& args) = 0;
    virtual void NotifyDataChanged(ZDataAssociation& association, ZDataSet& set,
                                   ZData::ZDataChangedEventArgs& args) = 0;
    virtual void NotifyDataSetCleared(ZDataAssociation& association, ZDataSet& set,
                                      ZData::ZDataChangedEventArgs& args) = 0;
    virtual void NotifyFrameStarted(ZDataAssociation& association, ZDataSet& set) = 0;
    virtual void NotifyFrameEnded(ZDataAssociation& association, ZDataSet& set) = 0;
};
