#pragma once
#include <QByteArray>
#include <QMutex>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace KavriTest
{
// One scripted device of the fake bus: it records every transfer and answers from its script.
// Safe to use from the test thread and from driver threads at once.
class FakeUsbDevice
{
public:
    struct Control
    {
        int requestType = 0;
        int request = 0;
        int value = 0;
        int index = 0;
        int length = 0;
        QByteArray data; // the bytes sent by an OUT request
    };
    // Answers the count moved (at most the request's length) or a negative error; fills `buffer` for IN.
    using ControlScript = std::function<int(const Control& request, unsigned char* buffer)>;

    static constexpr int kTimeoutError = -7;
    static constexpr int kIoError = -1;

    FakeUsbDevice(int vendorID, int productID) : mVendorID(vendorID), mProductID(productID) {}

    int VendorID() const { return mVendorID; }
    int ProductID() const { return mProductID; }

    // Without a script an OUT request moves all its bytes and an IN request moves none.
    void SetControlScript(ControlScript script);
    void SetOpenFails(bool fails);
    void SetClaimFails(bool fails);
    void SetBulkOutFails(bool fails);
    // Each queued block is one bulk IN answer; with none queued a read times out with nothing, at
    // once or, after SetBulkInWaitMs, when no block has come within that many real milliseconds.
    void QueueBulkIn(const QByteArray& block);
    void SetBulkInWaitMs(int ms);
    // Ends the bulk IN reads waiting now with an error, as a device does when told to stop reading.
    void AbortBulkIn();
    // Told to stop sending: an empty packet ends the host's pending read, or its next one when none is
    // pending; the host reads for nothing more, so what it took counts as delivered.
    void EndBulkInRead();
    // Whether what the device queued has reached the host: every block with data has been read and
    // the reader has come back for more since (or was told to stop).
    bool HasDeliveredBulkIn() const;
    // Answers every bulk IN transfer in place of the queued blocks (a device with several IN endpoints):
    // 0 or a negative error, the count moved to *transferred.
    using BulkInScript = std::function<int(int endpoint, unsigned char* data, int length, int* transferred)>;
    void SetBulkInScript(BulkInScript script);
    // Sees every bulk OUT transfer that succeeds, after it is recorded.
    void SetBulkOutHook(std::function<void(int endpoint, const QByteArray& data)> hook);
    int PendingBulkIn() const;

    std::vector<Control> Controls() const;
    std::vector<QByteArray> BulkOut() const;
    int ClearHaltCount(int endpoint) const;
    // Bulk IN transfers asked for, answered or not.
    int BulkInReads() const;
    int OpenCount() const;
    int OpenHandles() const;
    int ClaimedInterfaces() const;

    // Used by the fake back end.
    bool Open();
    void Close();
    bool Claim();
    void Release();
    int ControlTransfer(const Control& request, unsigned char* buffer);
    int BulkTransfer(int endpoint, unsigned char* data, int length, int* transferred);
    void ClearHalt(int endpoint);

private:
    const int mVendorID;
    const int mProductID;
    mutable QMutex mMutex;
    ControlScript mScript;
    bool mOpenFails = false;
    bool mClaimFails = false;
    bool mBulkOutFails = false;
    std::deque<QByteArray> mBulkIn;
    QWaitCondition mBulkInChanged;
    int mBulkInWaitMs = 0;
    int mBulkInAborts = 0;
    bool mBulkInHandedOut = false;
    std::function<void(int, const QByteArray&)> mBulkOutHook;
    BulkInScript mBulkInScript;
    std::vector<Control> mControls;
    std::vector<QByteArray> mBulkOut;
    std::map<int, int> mClearHalts;
    int mBulkInReads = 0;
    int mOpenCount = 0;
    int mOpenHandles = 0;
    int mClaimed = 0;
};
} // namespace KavriTest
