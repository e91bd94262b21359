#pragma once

// A point of two values: x (usually the independent value, time), then y.
template <typename T> struct ZPointEx
{
    T x{};
    T y{};

    ZPointEx() = default;
    ZPointEx(T xValue, T yValue) : x(xValue), y(yValue) {}
    bool operator==(const ZPointEx& other) const { return x == other.x && y == other.y; }
    bool operator!=(const ZPointEx& other) const { return !(*this == other); }
};
