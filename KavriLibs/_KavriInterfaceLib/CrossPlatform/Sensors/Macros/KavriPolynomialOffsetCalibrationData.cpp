/*
 * Keeps a numbered set of polynomial calibrations and subtracts the active one from a
 * measurement's values. The stored records and the applied polynomial are separate: SetActiveCal
 * looks up a record, gets the unit factors from the catalogue and copies the coefficients into a
 * fixed array, and DoCal works from that copy. Replacing or removing a record therefore leaves the
 * applied polynomial as it was until SetActiveCal runs again. OpenCals and SaveCals move the
 * experiment records, the active ID and the disabled flag between this object and a measurement
 * element.
 */
#include "KavriPolynomialOffsetCalibrationData.h"
#include "DatasheetManager.h"
#include "DomUtils.h"
#include "KavriMeasurement.h"
#include "KavriMeasurementMacro.h"
#include <QDomDocument>
#include <QStringList>
#include <algorithm>

namespace
{
const QString kCalElement = QLatin1String(KavriPolynomialOffsetCalibrationData::kElementName);
const QString kActiveAttribute = QStringLiteral("ActivePolynomialCalID");
const QString kRawAttribute = QStringLiteral("UseRawValues");
constexpr int kCoefficientDigits = 12;

KavriMeasurement* OwnerOf(const KavriMeasurementMacro* macro)
{
    return macro != nullptr ? macro->GetOwner() : nullptr;
}

// The factor from a calibration unit to a measurement's unit; false across unit groups.
bool UnitFactor(ZData::UnitType::Enum from, ZData::UnitType::Enum to, double& factor)
{
    double offset = 0.0;
    return DatasheetManager::instance()->GetUnitScaleAndOffset(from, to, factor, offset);
}
} // namespace

int KavriPolynomialOffsetCalibrationData::AddCalData(const CalData& record, int id)
{
    // A negative or taken ID falls through to automatic numbering. mNextID is not advanced past
    // the ID given out here; the loop does that on the next call, when it finds the ID in use. Two
    // adds with -1 to an empty set give 10, then 11.
    if (id < 0 || mCalibrations.count(id))
    {
        while (mCalibrations.count(mNextID))
            ++mNextID;
        id = mNextID;
    }
    mCalibrations[id] = record;
    return id;
}

bool KavriPolynomialOffsetCalibrationData::SetCalData(int id, const CalData& record)
{
    mCalibrations[id] = record;
    return true;
}

const KavriPolynomialOffsetCalibrationData::CalData*
KavriPolynomialOffsetCalibrationData::GetCalData(int id) const
{
    auto it = mCalibrations.find(id);
    return it == mCalibrations.end() ? nullptr : &it->second;
}

bool KavriPolynomialOffsetCalibrationData::RemoveCalData(int id)
{
    return mCalibrations.erase(id) > 0;
}

bool KavriPolynomialOffsetCalibrationData::SetActiveCal(int id)
{
    const CalData* cal = GetCalData(id);
    KavriMeasurement* owner = OwnerOf(mOwnerMacro);
    KavriMeasurement* independent = OwnerOf(mIndependentMacro);
    if (cal == nullptr || owner == nullptr || independent == nullptr)
    {
        // A count of 0 makes DoCal return y unchanged. mActiveID keeps its former value on this
        // path, because the new ID is stored only after these checks.
        mActiveCount = 0;
        return false;
    }
    mActiveID = id;
    double independentScale = 1.0;
    double dependentScale = 1.0;
    if (!UnitFactor(cal->IndUnits, independent->GetUnitType(), independentScale) ||
        !UnitFactor(cal->DepUnits, owner->GetUnitType(), dependentScale))
    {
        mActiveCount = 0;
        return false;
    }
    SetActiveCoefficients(cal->Coefficients, dependentScale, independentScale);
    return true;
}

void KavriPolynomialOffsetCalibrationData::SetActiveCoefficients(const QList<double>& coefficients,
                                                                 double dependentScale,
                                                                 double independentScale)
{
    // The full count is kept even when it exceeds the array, though only the values that fit are
    // copied. DoCal relies on it to refuse an overlong polynomial instead of applying a truncated
    // one.
    mActiveCount = coefficients.size();
    std::fill(std::begin(mActiveCoefficients), std::end(mActiveCoefficients), 0.0);
    for (int i = 0; i < std::min(mActiveCount, kMaxActiveCoefficients); ++i)
        mActiveCoefficients[i] = coefficients[i];
    mDependentScale = dependentScale;
    mIndependentScale = independentScale;
}

double KavriPolynomialOffsetCalibrationData::DoCal(double y, double x) const
{
    if (mCoefficientsDisabled || mActiveCount <= 0 || mActiveCount > kMaxActiveCoefficients)
        return y;
    // The coefficients hold in the calibration's own units, so x is converted back from the
    // measurement's unit first.
    const double X = x / mIndependentScale;
    double p = 0.0;
    // Horner's scheme, from the highest power down: coefficients 1, 2, 3 at X = 2 give 3, then 8,
    // then 17, which is 1 + 2·2 + 3·4.
    for (int i = mActiveCount - 1; i >= 0; --i)
        p = p * X + mActiveCoefficients[i];
    // p is an offset in the calibration's dependent unit, so y is brought to that unit for the
    // subtraction and back afterwards. With a factor of 100, y = 250 and p = 0.5 give (2.5 - 0.5)
    // · 100 = 200.
    return (y / mDependentScale - p) * mDependentScale;
}

bool KavriPolynomialOffsetCalibrationData::OpenCals(QDomElement& element)
{
    for (QDomElement child = element.firstChildElement(kCalElement); !child.isNull();
         child = child.nextSiblingElement(kCalElement))
    {
        // The instrument slots belong to the sensor's memory; a document does not overwrite them.
        const int id = child.attribute(QStringLiteral("ID")).toInt();
        // A missing or unreadable ID parses as 0 and is skipped here too.
        if (id < kFirstExperimentID)
            continue;
        CalData cal;
        cal.Name = child.attribute(QStringLiteral("Name"));
        cal.DateTime = QDateTime::fromString(child.attribute(QStringLiteral("DateTime")), Qt::ISODate);
        cal.DepUnits =
            static_cast<ZData::UnitType::Enum>(child.attribute(QStringLiteral("DepUnits")).toInt());
        cal.IndUnits =
            static_cast<ZData::UnitType::Enum>(child.attribute(QStringLiteral("IndUnits")).toInt());
        for (const QString& part :
             child.attribute(QStringLiteral("Coefficients")).split(',', Qt::SkipEmptyParts))
            cal.Coefficients.append(part.toDouble());
        SetCalData(id, cal);
    }
    // Has to follow the loop, since SetActiveCal finds only stored records; the independent macro
    // and both owners must be set by then as well. A failure does not fail the opening, it only
    // leaves no polynomial applied.
    if (element.hasAttribute(kActiveAttribute))
        SetActiveCal(element.attribute(kActiveAttribute).toInt());
    bool disabled = false;
    if (DomUtils::ReadBool(element, kRawAttribute, disabled))
        mCoefficientsDisabled = disabled;
    return true;
}

bool KavriPolynomialOffsetCalibrationData::SaveCals(QDomElement& element)
{
    QDomDocument doc = element.ownerDocument();
    for (const auto& entry : mCalibrations)
    {
        if (entry.first < kFirstExperimentID)
            continue;
        const CalData& cal = entry.second;
        QStringList coefficients;
        // Twelve significant digits: 1/3 is written as 0.333333333333, so a reopened coefficient
        // can differ slightly from the one in memory.
        for (double c : cal.Coefficients)
            coefficients << QString::number(c, 'g', kCoefficientDigits);
        QDomElement child = doc.createElement(kCalElement);
        DomUtils::SetAttribute(child, QStringLiteral("ID"), entry.first);
        DomUtils::SetAttribute(child, QStringLiteral("Name"), cal.Name);
        DomUtils::SetAttribute(child, QStringLiteral("DateTime"), cal.DateTime.toString(Qt::ISODate));
        DomUtils::SetAttribute(child, QStringLiteral("DepUnits"), static_cast<int>(cal.DepUnits));
        DomUtils::SetAttribute(child, QStringLiteral("IndUnits"), static_cast<int>(cal.IndUnits));
        DomUtils::SetAttribute(child, QStringLiteral("Coefficients"), coefficients.join(','));
        element.appendChild(child);
    }
    // Written even when it names an instrument slot, whose record the loop above leaves out.
    DomUtils::SetAttribute(element, kActiveAttribute, mActiveID);
    DomUtils::WriteBool(element, kRawAttribute, mCoefficientsDisabled);
    return true;
}
