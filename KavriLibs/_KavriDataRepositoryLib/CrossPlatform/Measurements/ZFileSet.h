#pragma once
#include "IDataInfo.h"
#include "ISavable.h"
#include "ZDataParameterValueChangedEventArgs.h"
#include "ZEventHandlerHost.h"
#include <QString>

class QDomElement;

namespace ZData
{
class IVideoDataSource;
class IDataParameterControl;
} // namespace ZData

// The data set of a video source: one video file in the staging "videos" folder, with a run's identity,
// name, symbol and synchronisation offset but no values. It owns the file: destroying the set deletes
// it. Only plain file names directly in that folder are taken, so a document cannot point it elsewhere.
class ZFileSet : public ZData::IDataInfo, public ISavable, public ZEventHandlerHost
{
public:
    // Beyond this the offset is taken as corrupt.
    static constexpr double kSyncOffsetLimit = 1e12;
    static const char* const kTemporaryFileName;

    ZFileSet(const ExperimentUID& id, unsigned int groupNumber, ZData::DataParameter::DataGroup::Enum group,
             bool readOnly, ZData::IVideoDataSource* source);
    ~ZFileSet() override;

    ZFileSet(const ZFileSet&) = delete;
    ZFileSet& operator=(const ZFileSet&) = delete;

    // Whether a file name is a plain name that stays inside its folder.
    static bool IsPlainFileName(const QString& name);

    // --- IDataInfo ---
    ExperimentUID GetDataSetID() const override { return mID; }
    QString GetName() const override;
    void SetName(const QString& name) override;
    void SetStartTime(const ZDateTime&) override {}
    ZDateTime GetStartTime() const override;
    ZDateTime GetStopTime() const override;
    bool IsReadOnly() const override { return mReadOnly; }
    bool IsDataSetARun() const override { return mGroup == ZData::DataParameter::DataGroup::Run; }
    ZData::IDataSource* GetDataSource() const override { return nullptr; }
    ZData::IDataRead* GetDataRead() override { return nullptr; }
    ZDataToken GetDataToken() const override;
    bool IsSameSet(const ZDataToken& token) const override;
    ZColor GetDataSetColor() const override { return mSymbol.GetColor(); }
    void SetDataSetSymbol(const ZDataSymbol& symbol) override;
    ZDataSymbol* GetDataSetSymbol() override { return &mSymbol; }
    ZData::IndependentVariableType::Enum GetIndependentVariableType() const override
    {
        return ZData::IndependentVariableType::Undefined;
    }
    bool IndependentDataHasRegularInterval() const override { return false; }
    bool IndependentDataIsEverIncreasing() const override { return false; }
    double GetIndependentDataInterval() const override { return 0.0; }
    bool IsDependentDataSortedAscending() const override { return false; }
    bool DependentDataHasRegularInterval() const override { return false; }
    double GetDependentDataInterval() const override { return 0.0; }
    bool IsSampled() const override { return false; }
    double GetSampleRate() const override { return 0.0; }
    bool IsCollectingData() const override { return mCollectingData; }
    bool IsUpdatingData() const override { return mUpdatingData; }
    bool IsReplaying() const override { return mReplaying; }
    bool IsCollectingPreviewData() const override { return false; }
    ZData::DataParameter::DataGroup::Enum GetDataGroup() const override { return mGroup; }
    unsigned int GetDataGroupNumber() const override { return mGroupNumber; }
    unsigned long long GetFrameNumber() const override { return 0; }
    bool HasData() const override { return false; }
    bool HasDeletedData() const override { return false; }
    bool HasExcludedData() const override { return false; }
    bool HasExcludedDataInRange(unsigned int, unsigned int) const override { return false; }
    bool HasNonExcludedDataInRange(unsigned int, unsigned int) const override { return false; }
    bool HasTransaction() const override { return false; }
    bool HasOffsetTransaction() const override { return false; }
    ZData::RecordingMode::Enum GetRecordingMode() const override { return ZData::RecordingMode::None; }
    bool CanOffsetIndependentValues() const override { return false; }
    bool CanOffsetDependentValues() const override { return false; }
    double GetCurrentIndependentValueOffset() const override { return 0.0; }
    double GetCurrentDependentValueOffset() const override { return 0.0; }

    // --- Document and file ---
    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;
    QString GetFileName() const { return mFilePath; }
    QString GetRelativeFilePath() const { return mRelativeFilePath; }
    // Refuses (false) a path outside the staging "videos" folder.
    bool SetFileName(const QString& path);
    // Forgets the file, so that destroying the set leaves it: for a duplicate that another set owns.
    void ReleaseFile() { mFilePath.clear(); }
    double GetSyncOffset() const { return mSyncOffset; }
    void SetSyncOffset(double offset) { mSyncOffset = offset; }

    void OnRunParameterValueChanged(ZData::IDataParameterControl& control,
                                    ZData::ZDataParameterValueChangedEventArgs& args);

private:
    static QString VideosFolder();
    // The absolute path of a plain name in the videos folder; empty for any other name.
    static QString PathInVideosFolder(const QString& fileName);
    void AssignFile(const QString& fileName);

    ExperimentUID mID;
    unsigned int mGroupNumber = 0;
    ZData::DataParameter::DataGroup::Enum mGroup = ZData::DataParameter::DataGroup::NoGroup;
    QString mName;
    QString mFilePath;
    QString mRelativeFilePath;
    ZDataSymbol mSymbol;
    bool mReadOnly = false;
    bool mCollectingData = false;
    bool mUpdatingData = false;
    bool mReplaying = false;
    double mSyncOffset = 0.0;
    ZData::IVideoDataSource* mSource = nullptr;
    bool mSubscribedToRunParameters = false;
};
