#pragma once
#include "IDataEdit.h"
#include "IDataRead.h"
#include "ISavable.h"
#include "ZAdapterToken.h"
#include "ZDataEnums.h"
#include "ZEventHandlerHost.h"
#include "ZStringValue.h"
#include <QVariant>

class ZRecursiveReadWriteLock;

// One link of the chain between a stored column (upstream, rank 0) and its reader (downstream).
// Reads go upstream and come back transformed; edits go upstream with the inverse applied; the
// upstream's events are re-raised link by link towards the reader.
//
// A link owns neither neighbour. The chain is built and changed on its owner's thread only. Readers on
// other threads read through the reader's end (a data input) under its lock for reading; every change of
// a link's neighbours takes that lock for writing (ChainLock), and a link taken out is deleted only
// afterwards, outside it.
class ZDataAdapter : public ZData::IDataRead,
                     public ZData::IDataEdit,
                     public ISavable,
                     public ZEventHandlerHost
{
public:
    enum AdapterCategory : unsigned int
    {
        PassThrough = 0,
        ValueChanging = 1,
        PreviewWindow = 2,
        PreviewFixedValue = 3
    };

    explicit ZDataAdapter(unsigned int rank);
    // Leaves no neighbour pointing at this link; the neighbours are not joined.
    ~ZDataAdapter() override;

    ZDataAdapter(const ZDataAdapter&) = delete;
    ZDataAdapter& operator=(const ZDataAdapter&) = delete;

    // --- Reads ---
    ZData::IDataInfo* GetDataInfo() override;
    unsigned int GetDataSize() const override;
    unsigned int GetNonPreviewDataSize() const override;
    void GetPreviewDataInfo(unsigned int& size, unsigned int& nonPreviewSize) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetDataAtIndex(unsigned int index, ZStringValue& value) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZDataValue>& values) const override;
    unsigned int GetDataRangeAtIndex(unsigned int first, unsigned int& count,
                                     QVector<ZStringValue>& values) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZDataValue& value) const override;
    unsigned int GetDataByIndependentVar(const ZDataValue& x, unsigned int& index,
                                         ZStringValue& value) const override;
    unsigned int GetCurrentDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentDataValue(ZStringValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZDataValue& value) const override;
    unsigned int GetCurrentPreviewDataValue(ZStringValue& value) const override;
    unsigned int EvaluateAt(const ZDataValue& x, ZDataValue& value) const override;
    unsigned int GetIndependentValueAtIndex(unsigned int index, ZDataValue& value) const override;
    unsigned int GetIndependentDataRangeAtIndex(unsigned int first, unsigned int& count,
                                                QVector<ZDataValue>& values) const override;
    unsigned int GetIndexOfNearestIndependentValue(const ZDataValue& x, bool roundUp,
                                                   bool limitToSize) const override;
    unsigned int GetIndexOfIndependentData(const ZDataValue& x) const override;
    void TransformAttributeValueOut(ZDataValue& value) const override;
    unsigned int GetAbsoluteDataTime(unsigned int index, ZDataValue& value) const override;

    // --- What kind of link ---
    // A new, unlinked adapter of the same kind, settings and rank; null for kinds that are not copied.
    virtual ZDataAdapter* CopyAdapter() = 0;
    virtual ZData::DataAdapterType::Enum GetAdapterType() const = 0;
    virtual ZAdapterToken GetAdapterToken() const = 0;
    // True when whoever takes the adapter out of its chain deletes it.
    virtual bool IsOwnedByChain() const = 0;
    virtual unsigned int GetAdapterCategory() const = 0;
    virtual bool PreservesRegularInterval() const = 0;
    virtual void SetAdapterParameter1(const QVariant& value);
    virtual void SetAdapterParameter2(const QVariant& value);
    virtual void SetAdapterParameter3(const QVariant& value);

    // --- Linking ---
    // Places the adapter upstream of this link by rank; a rank not below this link's is refused.
    virtual void AddUpstreamAdapter(ZDataAdapter* adapter);
    // Places the adapter downstream of this link by rank.
    virtual void AddDownstreamAdapter(ZDataAdapter* adapter);
    // Takes this link out, joining its neighbours; the caller deletes it when IsOwnedByChain says so.
    virtual void RemoveAdapter();

    // --- Relays of the upstream's events ---
    virtual void OnDataValuesChanged(ZData::IDataRead& sender, ZData::ZDataChangedEventArgs& args);
    virtual void OnFrameBegin(ZData::IDataRead& sender);
    virtual void OnFrameEnd(ZData::IDataRead& sender);
    virtual void OnStatsCalculationComplete(ZData::IDataRead& sender, ZData::ZDataStatsEventArgs& args);

    // --- Edits ---
    unsigned int SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                const ZDataValue& dependent) override;
    unsigned int SetDataAtIndex(unsigned int index, const ZDataValue& independent,
                                const ZStringValue& dependent) override;
    unsigned int SetDataByOrderedIndependentValue(const ZDataValue& independent,
                                                  const ZDataValue& dependent) override;
    unsigned int AppendDataValue(const ZDataValue& independent, const ZDataValue& dependent) override;
    unsigned int AppendDataValue(const ZDataValue& independent, const ZStringValue& dependent) override;
    unsigned int AppendDataRange(QVector<ZDataValue>& independent, QVector<ZDataValue>& dependent) override;
    unsigned int InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZDataValue& dependent) override;
    unsigned int InsertDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZStringValue& dependent) override;
    unsigned int InsertDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                        QVector<ZDataValue>& dependent) override;
    unsigned int ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZDataValue& dependent) override;
    unsigned int ModifyDataAtIndex(unsigned int index, const ZDataValue& independent,
                                   const ZStringValue& dependent) override;
    unsigned int ModifyDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& independent,
                                        QVector<ZDataValue>& dependent) override;
    unsigned int ModifyDependentDataRangeAtIndex(unsigned int index, QVector<ZDataValue>& dependent) override;
    unsigned int ClearDataAtIndex(unsigned int index) override;
    unsigned int ClearDataRangeAtIndex(unsigned int first, unsigned int last) override;
    unsigned int ClearAllData() override;
    unsigned int DeleteDataAtIndex(unsigned int index) override;
    unsigned int DeleteDataRangeAtIndex(ExperimentUID& transactionID, unsigned int first, unsigned int last,
                                        bool recoverable) override;
    unsigned int RecoverDeletedDataBlock(const ExperimentUID& transactionID) override;
    unsigned int ExcludeDataRange(ExperimentUID& transactionID, unsigned int first,
                                  unsigned int last) override;
    unsigned int IncludeDataRange(ExperimentUID& transactionID, unsigned int first,
                                  unsigned int last) override;
    unsigned int ReverseIncludeExcludeTransaction(const ExperimentUID& transactionID) override;

    // Writes and reads "DataAdapterRank"; the enclosing element belongs to the bundle.
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    // Makes the given adapter this link's upstream (detaching from the old one first).
    virtual void InsertAdapter(ZDataAdapter* adapter);
    virtual void DisconnectFromUpstreamAdapter();
    // The rows upstream were replaced without a change event (the data set is read another way): a link
    // that keeps rows it read drops them.
    virtual void ForgetUpstreamRows() {}

    // --- Non-virtual ---
    unsigned int GetRank() const { return mRank; }
    // Only while unlinked; a linked adapter keeps its rank.
    void SetRank(unsigned int rank);
    ZDataAdapter* GetUpstreamAdapter() const { return mUpstream; }
    ZDataAdapter* GetDownstreamAdapter() const { return mDownstream; }
    // Starting with this adapter, the first link of the given type in the given direction; null when none.
    ZDataAdapter* FindDataAdapter(ZData::DataAdapterType::Enum type, bool upstream);
    // The end of the chain in the given direction (this adapter when it has no neighbour that way).
    ZDataAdapter* GetLastAdapter(bool upstream);
    // The lock that readers of the chain hold, the reader's end's; null when that end has none.
    ZRecursiveReadWriteLock* ChainLock() const;

protected:
    // The lock the readers of a chain ending here hold while they read through it.
    virtual ZRecursiveReadWriteLock* ReaderLock() const { return nullptr; }
    ZData::IDataEdit* GetUpstreamEdit() const { return mUpstream; }
    // Where this adapter's edits go: the upstream adapter, or the data set at the end of a chain.
    virtual ZData::IDataEdit* GetEditTarget() const { return mUpstream; }
    // Dependent values written through this adapter pass these on their way upstream; unchanged here.
    virtual ZDataValue TransformDependentIn(const ZDataValue& value) const { return value; }
    virtual void TransformDependentIn(QVector<ZDataValue>&) const {}
    // True when the text goes upstream as numberOut, false when it goes as textOut.
    virtual bool TransformDependentTextIn(const ZStringValue& text, ZStringValue& textOut, ZDataValue&) const
    {
        textOut = text;
        return false;
    }

private:
    // Sends one edit to the edit target; answers NoDataConnection without one.
    template <typename Call> unsigned int Edit(Call&& call) const
    {
        ZData::IDataEdit* target = GetEditTarget();
        return target != nullptr ? call(*target)
                                 : static_cast<unsigned int>(ZData::DataError::NoDataConnection);
    }
    // A text goes upstream as a number or as a text, as the adapter's transform decides.
    template <typename Call> unsigned int EditText(const ZStringValue& dependent, Call&& call) const
    {
        ZStringValue text;
        ZDataValue number;
        if (TransformDependentTextIn(dependent, text, number))
            return Edit([&](ZData::IDataEdit& target) { return call(target, number); });
        return Edit([&](ZData::IDataEdit& target) { return call(target, text); });
    }

protected:
    // For adapters that transform number texts written through them: false when the text is empty or not
    // a number. Decimals is the count of decimals written in the text.
    static bool ParseNumberText(const ZStringValue& text, double& number, int& decimals);
    // The number written with no fewer decimals than the text had, in the given text's state word.
    static ZStringValue FormatNumberText(const ZStringValue& original, double number, int decimals);

private:
    ZDataAdapter* mUpstream = nullptr;
    ZDataAdapter* mDownstream = nullptr;
    unsigned int mRank = 0;
};
