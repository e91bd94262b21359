#include "DomUtils.h"

#include "ZCheckListWithStateType.h"
#include "ZNumberFormatter.h"

#include <QDomDocument>

const QString DomUtils::TrueText = QStringLiteral("TRUE");
const QString DomUtils::FalseText = QStringLiteral("FALSE");
const QString DomUtils::NameText = QStringLiteral("Name");
const QString DomUtils::IndexText = QStringLiteral("Index");
const QString DomUtils::EnabledText = QStringLiteral("Enabled");
const QString DomUtils::LeftText = QStringLiteral("Left");
const QString DomUtils::TopText = QStringLiteral("Top");
const QString DomUtils::WidthText = QStringLiteral("Width");
const QString DomUtils::HeightText = QStringLiteral("Height");
const QString DomUtils::XText = QStringLiteral("X");
const QString DomUtils::YText = QStringLiteral("Y");

namespace
{
const QString kOutputFormatMode = QStringLiteral("OutputFormatMode");
const QString kFixedDecimals = QStringLiteral("FixedDecimals");
const QString kSignificantFigures = QStringLiteral("SignificantFigures");
const QString kEngineeringNotation = QStringLiteral("EngineeringNotation");
const QString kScientificNotation = QStringLiteral("ScientificNotation");
const QString kRangeLower = QStringLiteral("RangeLower");
const QString kRangeUpper = QStringLiteral("RangeUpper");
const QString kResolution = QStringLiteral("Resolution");
const QString kSNThresholdAllowed = QStringLiteral("SNThresholdAllowed");
const QString kSNLowerExponent = QStringLiteral("SNLowerExponent");
const QString kSNUpperExponent = QStringLiteral("SNUpperExponent");
const QString kZLThresholdAllowed = QStringLiteral("ZLThresholdAllowed");
const QString kZLLowerValue = QStringLiteral("ZLLowerValue");
const QString kZLUpperValue = QStringLiteral("ZLUpperValue");

const QString kNumberOfNames = QStringLiteral("NumberOfNames");
const QString kCheckedItem = QStringLiteral("CheckedItem");
const QString kIsChecked = QStringLiteral("IsChecked");

int ReadInt(const QDomElement& element, const QString& name, bool& ok)
{
    return element.attribute(name).toInt(&ok, 10);
}

double ReadDouble(const QDomElement& element, const QString& name, bool& ok)
{
    return element.attribute(name).toDouble(&ok);
}
} // namespace

QDomElement DomUtils::WriteSetup(QDomElement& parent, const QString& name)
{
    if (name.isEmpty())
    {
        return parent;
    }
    if (parent.isNull())
    {
        return QDomElement();
    }
    QDomElement child = parent.ownerDocument().createElement(name);
    parent.appendChild(child);
    return child;
}

bool DomUtils::WriteBool(QDomElement& element, const QString& name, bool value)
{
    if (name.isEmpty() || element.isNull())
    {
        return false;
    }
    element.setAttribute(name, value ? TrueText : FalseText);
    return true;
}

bool DomUtils::ReadBool(QDomElement& element, const QString& name, bool& value)
{
    if (element.isNull() || name.isEmpty())
    {
        return false;
    }
    const QString text = element.attribute(name);
    if (text.isEmpty())
    {
        return false;
    }
    value = (text == TrueText || text == QLatin1String("1"));
    return true;
}

bool DomUtils::WriteNumberFormatter(QDomElement& parent, const QString& name,
                                    const ZNumberFormatter& formatter)
{
    QDomElement element = WriteSetup(parent, name);
    if (element.isNull())
    {
        return false;
    }
    double lower = 0.0;
    double upper = 0.0;
    formatter.GetAllowedRanges(lower, upper);
    double zeroLower = 0.0;
    double zeroUpper = 0.0;
    formatter.GetZeroLevelThresholds(zeroLower, zeroUpper);

    element.setAttribute(kOutputFormatMode, qlonglong(formatter.GetNumericOutputFormatMode()));
    element.setAttribute(kFixedDecimals, qlonglong(formatter.GetFixedPrecision()));
    element.setAttribute(kSignificantFigures, qlonglong(formatter.GetSignificantFigures()));
    element.setAttribute(kEngineeringNotation, qlonglong(formatter.GetEngineeringNotationDecimals()));
    element.setAttribute(kScientificNotation, qlonglong(formatter.GetScientificNotationDigitsCount()));
    element.setAttribute(kRangeLower, lower);
    element.setAttribute(kRangeUpper, upper);
    element.setAttribute(kResolution, formatter.GetAccuracy());
    element.setAttribute(kSNThresholdAllowed,
                         qlonglong(formatter.GetAllowAutoTransitionToScientificNotation() ? 1 : 0));
    element.setAttribute(kSNLowerExponent,
                         qlonglong(formatter.GetLowerScientificTransitionThresholdExponent()));
    element.setAttribute(kSNUpperExponent,
                         qlonglong(formatter.GetUpperScientificTransitionThresholdExponent()));
    element.setAttribute(kZLThresholdAllowed, qlonglong(formatter.GetAllowZeroThresholdDetection() ? 1 : 0));
    element.setAttribute(kZLLowerValue, zeroLower);
    element.setAttribute(kZLUpperValue, zeroUpper);
    return true;
}

bool DomUtils::ReadNumberFormatter(QDomElement& parent, const QString& name, ZNumberFormatter& formatter)
{
    if (name.isEmpty())
    {
        return false;
    }
    const QDomElement element = parent.firstChildElement(name);
    // A missing element must not turn the formatter scientific the way a missing attribute does.
    if (element.isNull())
    {
        return false;
    }

    bool ok = false;
    const int mode = ReadInt(element, kOutputFormatMode, ok);
    // Modes outside the known ones are not stored: the enumeration has no such values.
    if (ok && (mode < ZNumberFormatter::ScientificNotationMode ||
               mode > ZNumberFormatter::DateTimeMillisecondsMode))
    {
        return false;
    }
    const bool wasEngineering = (mode == ZNumberFormatter::EngineeringNotationMode);
    formatter.SetNumericOutputFormatMode(wasEngineering
                                             ? ZNumberFormatter::ScientificNotationMode
                                             : static_cast<ZNumberFormatter::NumericOutputFormatMode>(mode));
    if (!ok)
    {
        return false;
    }

    int value = ReadInt(element, kFixedDecimals, ok);
    formatter.SetFixedPrecision(value);
    if (!ok)
    {
        return false;
    }
    value = ReadInt(element, kSignificantFigures, ok);
    formatter.SetSignificantFigures(value);
    if (!ok)
    {
        return false;
    }
    value = ReadInt(element, kEngineeringNotation, ok);
    formatter.SetEngineeringNotationDecimals(value);
    if (!ok)
    {
        return false;
    }
    // An engineering formatter comes back scientific with as many digits as it had decimals.
    value = ReadInt(element, wasEngineering ? kEngineeringNotation : kScientificNotation, ok);
    formatter.SetScientificNotationDigitsCount(value);
    if (!ok)
    {
        return false;
    }

    double number = ReadDouble(element, kRangeLower, ok);
    formatter.SetAllowedRangeLower(number);
    if (!ok)
    {
        return false;
    }
    number = ReadDouble(element, kRangeUpper, ok);
    formatter.SetAllowedRangeUpper(number);
    if (!ok)
    {
        return false;
    }
    number = ReadDouble(element, kResolution, ok);
    formatter.SetAccuracy(number);
    if (!ok)
    {
        return false;
    }

    value = ReadInt(element, kSNThresholdAllowed, ok);
    formatter.SetAllowAutoTransitionToScientificNotation(value != 0);
    if (!ok)
    {
        return false;
    }
    value = ReadInt(element, kSNLowerExponent, ok);
    formatter.SetScientificNotationExponentLowerTransitionThreshold(value);
    if (!ok)
    {
        return false;
    }
    value = ReadInt(element, kSNUpperExponent, ok);
    formatter.SetScientificNotationExponentUpperTransitionThreshold(value);
    if (!ok)
    {
        return false;
    }

    value = ReadInt(element, kZLThresholdAllowed, ok);
    formatter.SetAllowZeroThresholdDetection(value != 0);
    if (!ok)
    {
        return false;
    }
    number = ReadDouble(element, kZLLowerValue, ok);
    formatter.SetZeroLevelLowerThreshold(number);
    if (!ok)
    {
        return false;
    }
    number = ReadDouble(element, kZLUpperValue, ok);
    formatter.SetZeroLevelUpperThreshold(number);
    return ok;
}

bool DomUtils::WriteCheckListWithStateType(QDomElement& parent, const QString& name,
                                           const ZCheckListWithStateType& list)
{
    QDomElement element = WriteSetup(parent, name);
    if (element.isNull())
    {
        return false;
    }
    element.setAttribute(kNumberOfNames, qlonglong(list.mNames.size()));
    element.setAttribute(EnabledText, qlonglong(list.mEnabled ? 1 : 0));
    QDomDocument document = element.ownerDocument();
    for (int i = 0; i < list.mNames.size(); ++i)
    {
        QDomElement item = document.createElement(kCheckedItem);
        item.setAttribute(NameText, list.mNames.at(i));
        item.setAttribute(IndexText, qlonglong(i));
        item.setAttribute(kIsChecked, qlonglong(list.mStates.value(i, false) ? 1 : 0));
        element.appendChild(item);
    }
    return true;
}

bool DomUtils::ReadCheckListWithStateType(QDomElement& parent, const QString& name,
                                          ZCheckListWithStateType& list)
{
    if (name.isEmpty())
    {
        return false;
    }
    const QDomElement element = parent.firstChildElement(name);
    if (element.isNull())
    {
        return false;
    }
    list.mEnabled = element.attribute(EnabledText).toInt() != 0;
    for (QDomElement item = element.firstChildElement(kCheckedItem); !item.isNull();
         item = item.nextSiblingElement(kCheckedItem))
    {
        const int index = item.attribute(IndexText).toInt();
        list.mStates.insert(index, item.attribute(kIsChecked).toInt() != 0);
        list.mNames.append(item.attribute(NameText));
    }
    return true;
}
