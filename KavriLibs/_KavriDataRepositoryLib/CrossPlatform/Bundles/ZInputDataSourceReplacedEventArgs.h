/*
 * Tells event handlers that one data source of an input took the place of another, with an extra
 * flag that is carried along without being interpreted here.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class IDataSource;

class ZInputDataSourceReplacedEventArgs : public ZEventArgs
{
public:
    ZInputDataSourceReplacedEventArgs(unsigned int input, IDataSource* source, IDataSource* previous,
                                      bool flag)
        : mInput(input), mSource(source), mPrevious(previous), mFlag(flag)
    {
    }
    unsigned int GetInputIndex() const { return mInput; }
    IDataSource* GetDataSource() const { return mSource; }
    IDataSource* GetPreviousDataSource() const { return mPrevious; }
    bool GetFlag() const { return mFlag; }

private:
    unsigned int mInput;
    // Neither source is owned, so destroying the arguments leaves both alone.
    IDataSource* mSource;
    IDataSource* mPrevious;
    bool mFlag;
};
} // namespace ZData
