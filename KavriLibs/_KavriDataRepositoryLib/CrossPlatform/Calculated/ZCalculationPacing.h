#pragma once

class ZCalculationWorkerSlots;

// How a calculation's threads wait: an idle worker looks again after the idle poll, and a finished
// calculation keeps the vectors of its orders for the keep interval (a column edited again is computed
// again within seconds, and fresh room costs more in page faults than evaluating the rows). A worker
// starts when one of the slots is free, the process's shared ones unless others are given.
struct ZCalculationPacing
{
    static constexpr unsigned int kDefaultIdlePollMs = 250;
    static constexpr unsigned int kDefaultSpareValuesKeptMs = 10000;

    unsigned int idlePollMs = kDefaultIdlePollMs;
    unsigned int spareValuesKeptMs = kDefaultSpareValuesKeptMs;
    ZCalculationWorkerSlots* workerSlots = nullptr;
};
