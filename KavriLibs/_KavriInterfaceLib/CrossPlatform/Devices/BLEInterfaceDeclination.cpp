#include "BLEInterface.h"

void BLEInterface::HandleMagneticDeclination(double, double, double) {}
