#pragma once

class ZDataSegment;

// The owner of data segments (the data set).
class ZDataSegmentOwner
{
public:
    virtual ~ZDataSegmentOwner() = default;
    // The segment whose storages `segment` shared is gone; `segment` holds no storages any more.
    virtual void NotifyLinkedSegmentDeleted(ZDataSegment& segment) = 0;
};
