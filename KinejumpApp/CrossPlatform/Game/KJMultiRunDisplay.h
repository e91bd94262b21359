#pragma once

// A display that can show several runs at once; the game shows one at a time and uses none of it.
class KJMultiRunDisplay
{
public:
    virtual ~KJMultiRunDisplay() = default;
};
