#include "ZExperimentControl.h"
