/*
 * Ties a set's identity to one video file in the staging folder. The constructor builds the file
 * name from the camera's name and two IDs; SetFileName and Open can replace it, and all three go
 * through PathInVideosFolder, so mFilePath is either empty or names a file directly in that
 * folder. A run keeps its name in the run parameters and passes their change events on as its own,
 * while other sets keep it in mName. The destructor deletes the file, so ReleaseFile must be
 * called first if the file is to stay.
 */
#include "ZFileSet.h"
#include "DomUtils.h"
#include "IDataParameterControl.h"
#include "IVideoDataSource.h"
#include "IVideoMeasurement.h"
#include "ZDataSet.h"
#include "ZDoubleHelper.h"
#include "ZModuleInstance.h"
#include <QDebug>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <cmath>

const char* const ZFileSet::kTemporaryFileName = "TempFname";

ZFileSet::ZFileSet(const ExperimentUID& id, unsigned int groupNumber,
                   ZData::DataParameter::DataGroup::Enum group, bool readOnly,
                   ZData::IVideoDataSource* source)
    : mID(id), mGroupNumber(groupNumber), mGroup(group), mSymbol(ZDataSymbol::NextSymbol()),
      mReadOnly(readOnly), mSource(source)
{
    // This fallback stays when there is no source or no measurement, or when the name built below
    // is not plain.
    QString fileName = QString::fromLatin1(kTemporaryFileName);
    Vorlan::IVideoMeasurement* measurement = source != nullptr ? source->GetVideoMeasurement() : nullptr;
    if (measurement != nullptr)
    {
        QString name = measurement->GetName();
        // The camera's name is no path.
        name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
        // A camera named "Cam/1" gives "Cam_1_mID_", its measurement's ID, "_rID_" and this set's
        // ID, so two runs of one camera get different files.
        const QString candidate =
            name + "_mID_" + measurement->GetEUID().ToString() + "_rID_" + id.ToString();
        if (IsPlainFileName(candidate))
            fileName = candidate;
    }
    AssignFile(fileName);
    if (group != ZData::DataParameter::DataGroup::NoGroup)
        if (ZData::IDataParameterControl* control = ZData::RunParameterControl())
        {
            // The flag records that the delegate was really added, because the control may not
            // exist yet; the destructor removes it only then.
            control->RunParameterValueChanged.AddDelegate(
                MakeDelegate(this, &ZFileSet::OnRunParameterValueChanged));
            mSubscribedToRunParameters = true;
        }
}

ZFileSet::~ZFileSet()
{
    // The path is empty after ReleaseFile or after Open refused the stored name, and then nothing
    // is deleted.
    const QFileInfo file(mFilePath);
    // Only a file of this set's own: a plain name in the videos folder, never through a link.
    if (!mFilePath.isEmpty() && !PathInVideosFolder(file.fileName()).isEmpty() && !file.isSymLink() &&
        file.exists() && !QFile::remove(mFilePath))
        qDebug() << QStringLiteral("Failed deleting file %1 during destruction of ZFilesSet").arg(mFilePath);
    // The control is looked up again because it may be gone by now. If it still exists, it must
    // not keep a delegate to a destroyed set.
    if (mSubscribedToRunParameters)
        if (ZData::IDataParameterControl* control = ZData::RunParameterControl())
            control->RunParameterValueChanged.RemoveDelegate(
                MakeDelegate(this, &ZFileSet::OnRunParameterValueChanged));
}

bool ZFileSet::IsPlainFileName(const QString& name)
{
    // "a.avi" passes, while "..", "x/a.avi" and "x\a.avi" fail. Both separators are refused on
    // every platform.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString ZFileSet::VideosFolder()
{
    // Cleaning gives the folder a single spelling, which the text comparison in SetFileName relies
    // on.
    return QDir::cleanPath(
        ZModuleInstance::GetExperimentStagingPath(ZModuleInstance::kStagingVideos).absolutePath());
}

QString ZFileSet::PathInVideosFolder(const QString& fileName)
{
    if (!IsPlainFileName(fileName))
        return QString();
    return VideosFolder() + QLatin1Char('/') + fileName;
}

void ZFileSet::AssignFile(const QString& fileName)
{
    // Both paths must change together: the absolute one serves file access and deletion, the
    // relative one is what Save writes.
    mFilePath = PathInVideosFolder(fileName);
    mRelativeFilePath =
        ZModuleInstance::GetRelativeStagingFilePath(ZModuleInstance::kStagingVideos, fileName);
}

bool ZFileSet::SetFileName(const QString& path)
{
    // The cleaned folder must equal the videos folder exactly, so a file in a subfolder is refused
    // as well. On refusal the old file stays assigned.
    const QFileInfo file(path);
    if (QDir::cleanPath(file.absolutePath()) != VideosFolder() ||
        PathInVideosFolder(file.fileName()).isEmpty() || file.isSymLink())
    {
        qDebug() << "Error: Attempt to set ZFileSet File Name outside of Experiment Staging Area!";
        return false;
    }
    // Giving the current path again succeeds without a change. A new path only changes the names
    // held here; the earlier file is neither moved nor deleted.
    if (PathInVideosFolder(file.fileName()) != mFilePath)
        AssignFile(file.fileName());
    return true;
}

QString ZFileSet::GetName() const
{
    if (!IsDataSetARun())
        return mName;
    QVariant value;
    ZData::IDataParameterControl* control = ZData::RunParameterControl();
    // A return of 0 means the value was found. Otherwise a run's name is empty; mName is not used
    // in its place.
    if (control != nullptr &&
        control->GetRunParameterValue(value, mGroupNumber, ZData::DataParameter::RunName) == 0)
        return value.toString();
    return QString();
}

void ZFileSet::SetName(const QString& name)
{
    if (IsDataSetARun())
    {
        // No event is raised on this path; OnRunParameterValueChanged raises it once the control
        // reports the new value. Without a parameter set for this group number the name is
        // dropped.
        ZData::IDataParameterControl* control = ZData::RunParameterControl();
        if (control != nullptr && control->RunParameterSetExists(mGroupNumber))
            control->SetRunParameterValue(mGroupNumber, ZData::DataParameter::RunName, name);
        return;
    }
    if (name == mName)
        return;
    mName = name;
    ZData::ZDataSetNameChangedEventArgs args(name);
    DataSetNameChanged.Raise(*this, args);
}

void ZFileSet::OnRunParameterValueChanged(ZData::IDataParameterControl&,
                                          ZData::ZDataParameterValueChangedEventArgs& args)
{
    // Group, ID and parameter must all match, so that only a new name of this very run is passed
    // on.
    if (args.GetDataGroup() != mGroup || args.GetUniqueGroupID() != mID ||
        args.GetParameterID() != ZData::DataParameter::RunName)
        return;
    ZData::ZDataSetNameChangedEventArgs nameArgs(args.GetNewValue().toString());
    DataSetNameChanged.Raise(*this, nameArgs);
}

ZDateTime ZFileSet::GetStartTime() const
{
    return ZDataSet::GetRunTime(mGroupNumber, ZData::DataParameter::RunStartTime);
}

ZDateTime ZFileSet::GetStopTime() const
{
    return ZDataSet::GetRunTime(mGroupNumber, ZData::DataParameter::RunStopTime);
}

ZDataToken ZFileSet::GetDataToken() const
{
    // The source's token is made specific to this set. Without a source, a default token carries
    // just the set ID.
    ZDataToken token = mSource != nullptr ? mSource->GetDataToken() : ZDataToken();
    token.SetDataSetID(mID);
    return token;
}

bool ZFileSet::IsSameSet(const ZDataToken& token) const
{
    return mSource != nullptr && token.GetDataSourceID() == mSource->GetDataSourceID() &&
           token.GetDataSetID() == mID;
}

void ZFileSet::SetDataSetSymbol(const ZDataSymbol& symbol)
{
    // An equal symbol raises no event. Changes made through the pointer from GetDataSetSymbol do
    // not pass here and so are not announced by this method.
    if (symbol == mSymbol)
        return;
    mSymbol = symbol;
    ZData::ZDataSymbolChangedEventArgs args(mSymbol);
    DataSymbolChanged.Raise(*this, args);
}

void ZFileSet::Save(QDomElement& e)
{
    DomUtils::SetAttribute(e, "Name", mName);
    DomUtils::SetAttribute(e, "FileSetID", mID.ToString());
    DomUtils::SetAttribute(e, "FileSetDataGroupNumber", mGroupNumber);
    DomUtils::SetAttribute(e, "FileName", mRelativeFilePath);
    DomUtils::WriteBool(e, "FileSetReadOnly", mReadOnly);
    // The tolerance is 2 to the power -52. An offset beyond the limit is logged but still written;
    // Open then ignores it and uses 0.
    const double epsilon = std::ldexp(1.0, -52);
    if (ZDoubleHelper::Compare(mSyncOffset, kSyncOffsetLimit, epsilon) > 0 ||
        ZDoubleHelper::Compare(mSyncOffset, -kSyncOffsetLimit, epsilon) < 0)
        qDebug() << "Suspicious Sync offset in ZFileSet::Save!!!";
    // Seventeen significant digits bring a double back unchanged from text. Zero is left out, and
    // Open reads a missing attribute as 0.
    if (mSyncOffset != 0.0)
        DomUtils::SetAttribute(e, "FileSetSyncOffset", QString::number(mSyncOffset, 'g', 17));
    QDomElement symbol = e.ownerDocument().createElement("DataSymbol");
    mSymbol.Save(symbol);
    e.appendChild(symbol);
}

void ZFileSet::Open(QDomElement& e)
{
    // The data group is not part of the document, so mGroup keeps the value from the constructor.
    mName = e.attribute("Name");
    mID = ExperimentUID(e.attribute("FileSetID"));
    mGroupNumber = e.attribute("FileSetDataGroupNumber").toUInt();
    DomUtils::ReadBool(e, "FileSetReadOnly", mReadOnly);
    mSyncOffset = 0.0;
    if (e.hasAttribute("FileSetSyncOffset"))
    {
        // Text that is no number converts to 0, and NaN fails the comparison below, so the offset
        // stays 0 in both cases.
        const double offset = e.attribute("FileSetSyncOffset").toDouble();
        if (std::fabs(offset) <= kSyncOffsetLimit)
            mSyncOffset = offset;
    }
    mRelativeFilePath = e.attribute("FileName");
    mRelativeFilePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Any other form names a file this set must not touch; the text is kept for saving.
    const QString folder = ZModuleInstance::GetStagingSubDirectoryName(ZModuleInstance::kStagingVideos);
    const QStringList parts = mRelativeFilePath.split(QLatin1Char('/'));
    // If the folder is "videos", then "videos/a.avi" is accepted, while "a.avi" and
    // "videos/x/a.avi" leave the path empty, and the destructor then deletes nothing.
    mFilePath = parts.size() == 2 && parts[0] == folder ? PathInVideosFolder(parts[1]) : QString();
    if (mFilePath.isEmpty())
        qDebug() << "ZFileSet::Open: file name outside the staging videos folder refused:"
                 << mRelativeFilePath;
    QDomElement symbol = e.firstChildElement("DataSymbol");
    if (!symbol.isNull())
        mSymbol.Open(symbol);
}
