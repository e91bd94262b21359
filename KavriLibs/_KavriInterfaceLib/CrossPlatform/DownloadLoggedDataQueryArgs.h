#pragma once
#include "VorlanTypes.h"
#include "ZEventArgs.h"

namespace Vorlan
{
// Asks whether logged data are downloaded; both answers start false.
class DownloadLoggedDataQueryArgs : public ZEventArgs
{
public:
    DownloadLoggedDataQueryArgs() : mDownload(false), mSecondAnswer(false) {}

    bool GetDownload() const { return mDownload; }
    void SetDownload(bool value) { mDownload = value; }
    bool GetSecondAnswer() const { return mSecondAnswer; }
    void SetSecondAnswer(bool value) { mSecondAnswer = value; }

private:
    bool mDownload;
    bool mSecondAnswer;
};
} // namespace Vorlan
