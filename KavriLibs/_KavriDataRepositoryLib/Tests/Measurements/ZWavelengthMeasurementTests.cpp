/*
 * Checks the wavelength column in its two roles, as the master and as a proxy built on a master.
 * The fixture's master is created without a parent measurement; a proxy receives it as the third
 * constructor argument and shows its names. Most values are read through the
 * independent-measurement interface. Neither saving nor opening a document may touch the column,
 * and its destruction has to be announced to listeners.
 */
#include "DataSourceTestSupport.h"
#include "ZDataIdentifiers.h"
#include "ZHWResourceInfo.h"
#include "ZWavelengthMeasurement.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <memory>

using namespace KavriTest;

namespace
{
class ZWavelengthMeasurementTest : public ::testing::Test
{
protected:
    FakeRepository repository;
    // Declared after the repository it points to, so it is built later and destroyed earlier.
    ZWavelengthMeasurement master{&repository, ZData::MasterWavelengthMeasurementID, nullptr, nullptr};
};
} // namespace

TEST_F(ZWavelengthMeasurementTest, IsANanometreColumnOfRuns)
{
    ZData::IIndependentMeasurement& column = master;
    const auto nanometre = ZData::UnitType::Nanometers;
    EXPECT_EQ(nanometre, column.GetBaseUnit());
    EXPECT_EQ(nanometre, column.GetDefaultUnit());
    EXPECT_EQ(ZData::DataParameter::DataGroup::Run, column.GetDataGroup());
    // Comparing with a plain number pins the enum's value, so renumbering the enum breaks this
    // test.
    EXPECT_EQ(6, static_cast<int>(column.GetIndependentVariableType()));
    ExperimentUID natural;
    EXPECT_EQ(ZData::IndependentVariableType::RowIndex, column.GetNaturalIndependentVariableType(natural));
    EXPECT_EQ(ZData::DataSourceType::Wavelength, column.GetDataSourceType());
    EXPECT_EQ(1, column.GetDataSourceCategory());
    EXPECT_EQ(ZData::IndependentMeasurementType::Wavelength, column.GetIndependentMeasurementType());
    EXPECT_EQ(91, static_cast<int>(column.GetGenericMeasurementType()));
    EXPECT_EQ(3, column.GetNumberFormatter().GetFixedPrecision());
    EXPECT_DOUBLE_EQ(1e-08, column.GetResolution());
    EXPECT_TRUE(column.IsLiveDataSource());
    EXPECT_TRUE(column.DataSetsTrackRuns());
    EXPECT_FALSE(column.CanSetCustomUnit());
    EXPECT_TRUE(column.IsMaster());

    ZHWResourceInfo* resources = ZHWResourceInfo::Instance();
    // The expected names come from the same resource lookup and not from literals, so the test
    // holds in any language. Long and short name both start out as the measurement name.
    EXPECT_EQ(resources->GetLocalizedSensorMeasurementName("Wavelength"), column.GetMeasurementName());
    EXPECT_EQ(resources->GetLocalizedSensorMeasurementName("Wavelength"), column.GetLongName());
    EXPECT_EQ(resources->GetLocalizedSensorMeasurementName("Wavelength"), column.GetShortName());
    EXPECT_EQ(resources->GetLocalizedMeasurementSymbolName("wavelen"), column.GetSymbolName());
}

TEST_F(ZWavelengthMeasurementTest, AProxyShowsItsMastersNamesAndLeavesThemAlone)
{
    // Only the master is renamed; the proxy has to show the new name without being given one.
    master.SetLongName(QStringLiteral("Spectrum axis"));
    ZWavelengthMeasurement proxy(&repository, ExperimentUID(QUuid::createUuid()), &master, nullptr);
    ZData::IIndependentMeasurement& column = proxy;
    EXPECT_FALSE(column.IsMaster());
    EXPECT_EQ(QStringLiteral("Spectrum axis"), column.GetLongName());
    EXPECT_EQ(QStringLiteral("Spectrum axis"), master.GetLongName());
    EXPECT_EQ(master.GetSymbolName(), column.GetSymbolName());
}

TEST_F(ZWavelengthMeasurementTest, DocumentsHoldNothingOfIt)
{
    QDomDocument document;
    QDomElement element = document.createElement("DataSource");
    master.Save(element);
    EXPECT_TRUE(element.attributes().isEmpty());
    EXPECT_FALSE(element.hasChildNodes());

    // Save wrote nothing, so the attributes are added by hand to show that Open ignores a name and
    // an ID even when they are there.
    element.setAttribute("LongName", "Other");
    element.setAttribute("EUID", ExperimentUID(QUuid::createUuid()).toString());
    master.Open(element);
    EXPECT_EQ(ZData::MasterWavelengthMeasurementID, master.GetDataSourceID());
    EXPECT_NE(QStringLiteral("Other"), master.GetLongName());
}

TEST_F(ZWavelengthMeasurementTest, DestructionAnnouncesTheInterface)
{
    // The listener and the saved address live outside the block, because the event comes while the
    // proxy is being destroyed at its end.
    DeletionListener listener;
    ZData::IIndependentMeasurement* sender = nullptr;
    {
        ZWavelengthMeasurement proxy(&repository, ExperimentUID(QUuid::createUuid()), &master, nullptr);
        sender = &proxy;
        proxy.SourceDeleted.AddDelegate(MakeDelegate(&listener, &DeletionListener::OnDeleted));
    }
    ASSERT_EQ(1, listener.senders.size());
    // The event must carry the IDataSource address of the proxy, both as its sender and as the
    // source it names.
    EXPECT_EQ(static_cast<ZData::IDataSource*>(sender), listener.senders[0]);
    EXPECT_EQ(static_cast<ZData::IDataSource*>(sender), listener.named[0]);
    EXPECT_FALSE(listener.recoverable[0]);
}
