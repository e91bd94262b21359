#pragma once

// Marks the absent second type argument of a one-argument ZEvent.
class ZNullTypelist
{
};
