/*
 * Tells event handlers which data source an input has now and which it had before.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class IDataSource;

class ZInputDataSourceChangedEventArgs : public ZEventArgs
{
public:
    ZInputDataSourceChangedEventArgs(unsigned int input, IDataSource* source, IDataSource* previous)
        : mInput(input), mSource(source), mPrevious(previous)
    {
    }
    unsigned int GetInputIndex() const { return mInput; }
    IDataSource* GetDataSource() const { return mSource; }
    IDataSource* GetPreviousDataSource() const { return mPrevious; }

private:
    unsigned int mInput;
    // Both pointers are handed on unchecked, and the destructor leaves the sources alone.
    IDataSource* mSource;
    IDataSource* mPrevious;
};
} // namespace ZData
