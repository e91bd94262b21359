/*
 * Holds the degree-to-radian factor, pi / 180: 90 degrees give about 1.5708.
 */
#pragma once

constexpr double kRadiansPerDegree = 0.017453292519943295;
