#pragma once
#include "ExperimentUID.h"

// The calculator's calls on a calculated source, counted by kind with the arguments of the last one.
struct ZCalculationCallRecord
{
    int expressionBindings = 0;
    bool lastBindingFirstFlag = false;
    bool lastBindingSecondFlag = false;
    int reevaluations = 0;
    bool lastReevaluationAsData = false;
    int aborts = 0;
    int bundleDiagrams = 0;
    int textChanges = 0;
    int morphings = 0;
    ExperimentUID lastMorphedTo;
    bool lastMorphingFlag = false;
};
