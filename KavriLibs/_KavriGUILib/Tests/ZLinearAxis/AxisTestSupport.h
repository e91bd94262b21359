/*
 * Lets tests work a ZLinearAxis with no plot area around it. SceneAxis builds the axis inside a
 * scene and hands it an owner, which answers its questions from public fields and logs its
 * requests as short strings. The listener keeps a log of the same kind, and the bundle answers
 * unit questions from one field. A test sets the fields, works the axis, then compares the logs.
 * Nothing here frees the scene, the owner or the lent bundle, so their lifetimes are the test's
 * concern.
 */
#pragma once
#include "ILinearAxisOwner.h"
#include "ZAdapterToken.h"
#include "ZDataBundle2D.h"
#include "ZDataToken.h"
#include "ZLinearAxis.h"
#include "ZLinearAxisCustomer.h"

#include <QGraphicsScene>
#include <QStringList>
#include <memory>

namespace AxisTest
{
// An owner that answers as a plot at rest does and lends its horizontal axis the bundle it holds.
class RecordingAxisOwner : public ILinearAxisOwner
{
public:
    void UserRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, ZDataToken&, ZDataToken&) override
    {
        calls << "measurement";
    }
    void UserRequestedAddDisplayedMeasurement(ZLinearAxis&, ZDataToken&) override { calls << "add"; }
    void UserRequestedRemoveDisplayedMeasurement(ZLinearAxis&, ZDataToken&) override { calls << "remove"; }
    void SynchronizedAxisRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, const ZDataToken&) override
    {
        calls << "synchronized measurement";
    }
    void ReplaceMeasurementRequestedChangeOfDisplayedMeasurement(ZLinearAxis&, ZDataToken&,
                                                                 ZDataToken&) override
    {
        calls << "replace";
    }
    void ReplaceMeasurementRequestedChangeOfSimilarMeasurement(ZLinearAxis&, ZDataToken&, ZDataToken&,
                                                               bool) override
    {
        calls << "replace added";
    }
    void UserRequestedChangeOfUnitOfMeasure(ZLinearAxis&, ZData::UnitType::Enum) override { calls << "unit"; }
    void SynchronizedAxisRequestedChangeOfUnitOfMeasure(ZLinearAxis&, ZData::UnitType::Enum) override
    {
        calls << "synchronized unit";
    }
    void UserRequestedAdapterChange(ZLinearAxis&, const ZAdapterToken&) override { calls << "adapter"; }
    // Leaves no entry in calls, so a test that compares the list learns nothing from it about a
    // synchronized adapter change.
    void SynchronizedAxisRequestedAdapterChange(ZLinearAxis&, const ZAdapterToken&) override {}
    // Lends the pointer as it stands, which is null until a test sets it.
    ZData::IDataBundle* GetIndependentAxisDataBundle() override { return bundle; }
    int GetOwnerInstanceID() const override { return 1; }
    int GetAxisRearrangementMode() const override { return rearrangementMode; }
    bool IsThisAxisMoveable(const ZLinearAxis&) const override { return true; }
    int GetPreferredAxisNamingConvention() const override { return 2; }
    // Adds nothing, so the set keeps whatever the asker had in it.
    void GetDisplayedData(QSet<ExperimentUID>&) const override {}
    bool GetShouldRespondToDataChanges() const override { return true; }
    qint64 GetDateTimeAxisStartValue() override { return dateTimeStart; }
    bool ShouldResetHorizontalAxisOnMeasurementChange() override { return resetOnMeasurementChange; }

    ZData::IDataBundle* bundle = nullptr;
    int rearrangementMode = 0;
    qint64 dateTimeStart = 0;
    bool resetOnMeasurementChange = false;
    // Grows in call order and is not cleared here, so a test interested in one step must clear it
    // first or compare the whole history.
    QStringList calls;
};

// A listener that writes down every notification it hears, with the bundle's unit where one applies.
class RecordingCustomer : public ZLinearAxisCustomer
{
public:
    void AxisScalingHasChanged(const ZLinearAxis&) override { heard << "0"; }
    void AxisTranslationHasChanged(const ZLinearAxis&) override { heard << "2"; }
    void AxisDivisionSettingsHaveChanged(const ZLinearAxis&) override { heard << "3"; }
    void AxisBeingDestroyed(const ZLinearAxis&) override { heard << "6"; }
    void AxisBeginningChangeMeasurement(const ZLinearAxis&, const ZDataToken&) override { heard << "8"; }
    void AxisEndingChangeMeasurement(const ZLinearAxis&, const ZDataToken&) override { heard << "9"; }
    void AxisChangingUnitOfMeasure(const ZLinearAxis&, ZData::UnitType::Enum from,
                                   ZData::UnitType::Enum to) override
    {
        // The units are written as plain integers: a change from value 3 to value 5 is heard as
        // "10 3>5".
        heard << QStringLiteral("10 %1>%2").arg(int(from)).arg(int(to));
    }
    QStringList heard;
};

// The real x/y bundle, unconnected, whose unit and date-time answers a test sets.
class UnitBundle : public ZDataBundle2D
{
public:
    UnitBundle() : ZDataBundle2D(nullptr, nullptr) {}
    using ZDataBundleSeam::GetCurrentUnitForInput;
    // Declaring this override hides any other base overloads of the same name, which is why the
    // using declaration stays beside it. The input number is ignored.
    ZData::UnitType::Enum GetCurrentUnitForInput(unsigned int) const override { return unit; }
    // One field serves all inputs, so setting the unit for input 1 also changes what input 0
    // reports.
    void SetUnitForInput(unsigned int, ZData::UnitType::Enum newUnit) override { unit = newUnit; }
    bool IsInputConnectedToDateTime(unsigned int) const override { return dateTime; }
    // Counts the attempt and reports success without connecting anything; the token is not looked
    // at.
    ZData::DataError::Enum ConnectInputToData(unsigned int, const ZDataToken&) override
    {
        ++connections;
        return ZData::DataError::NoError;
    }
    // Logs the input and the adapter type without applying the adapter: input 1 with type value 4
    // gives "1: 4".
    ZData::DataError::Enum ProcessAdapterToken(unsigned int input, const ZAdapterToken& token) override
    {
        adapters << QStringLiteral("%1: %2").arg(input).arg(int(token.GetAdapterType()));
        return ZData::DataError::NoError;
    }
    ZData::UnitType::Enum unit = ZData::UnitType::Meters;
    bool dateTime = false;
    int connections = 0;
    QStringList adapters;
};

// An axis built as the plot area builds one, in a scene, at a given size and range.
inline std::unique_ptr<ZLinearAxis> SceneAxis(QGraphicsScene& scene, bool horizontal, QSizeF size,
                                              double minimum, double maximum,
                                              ILinearAxisOwner* owner = nullptr)
{
    // The returned pointer owns the axis while the scene also lists it. A deleted item takes
    // itself out of its scene, but a scene deletes the items it still holds, so the axis must go
    // first. Declaring the scene before the axis ensures that.
    auto axis = std::make_unique<ZLinearAxis>(nullptr, nullptr, owner, horizontal, true);
    scene.addItem(axis.get());
    axis->ConstructionCompleteInitialization();
    axis->resize(size);
    // With the size already set, the range fixes the scale: 500 pixels over 0 to 10 gives 50
    // pixels a unit. Pass unequal ends, since an equal pair is refused and the answer is not
    // handed back.
    axis->SetUnitMinimumAndMaximumValues(minimum, maximum);
    return axis;
}
} // namespace AxisTest
