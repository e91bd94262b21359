#pragma once

class ZDataSet;

// Told on the owner's thread of every work order a calculation thread has written into its data set.
class ICalculationThreadOwner
{
public:
    virtual ~ICalculationThreadOwner() = default;

    // True: the owner wants no further calls from that thread.
    virtual bool OnWorkOrderCompleted(ZDataSet* set, unsigned int first, unsigned int last) = 0;
};
