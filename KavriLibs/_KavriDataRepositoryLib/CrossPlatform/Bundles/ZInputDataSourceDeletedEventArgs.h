/*
 * Tells event handlers which data source of an input was deleted and whether that can be undone.
 */
#pragma once
#include "ZEventArgs.h"

namespace ZData
{
class IDataSource;

class ZInputDataSourceDeletedEventArgs : public ZEventArgs
{
public:
    ZInputDataSourceDeletedEventArgs(unsigned int input, IDataSource* source, bool recoverable)
        : mInput(input), mSource(source), mRecoverable(recoverable)
    {
    }
    unsigned int GetInputIndex() const { return mInput; }
    IDataSource* GetDataSource() const { return mSource; }
    bool IsRecoverable() const { return mRecoverable; }

private:
    unsigned int mInput;
    // Handed on unchecked and not owned by the event arguments.
    IDataSource* mSource;
    bool mRecoverable;
};
} // namespace ZData
