#pragma once

#include <QDomElement>
#include <QString>

class ZCheckListWithStateType;
class ZNumberFormatter;

// Attribute helpers shared by the document writers and readers.
class DomUtils
{
public:
    static const QString TrueText;
    static const QString FalseText;
    static const QString NameText;
    static const QString IndexText;
    static const QString EnabledText;
    static const QString LeftText;
    static const QString TopText;
    static const QString WidthText;
    static const QString HeightText;
    static const QString XText;
    static const QString YText;

    // A new child element of that name, or the parent itself when the name is empty.
    static QDomElement WriteSetup(QDomElement& parent, const QString& name);

    static bool WriteBool(QDomElement& element, const QString& name, bool value);
    // Leaves value untouched and returns false when the attribute is missing or empty.
    static bool ReadBool(QDomElement& element, const QString& name, bool& value);

    static bool WriteNumberFormatter(QDomElement& parent, const QString& name,
                                     const ZNumberFormatter& formatter);
    static bool ReadNumberFormatter(QDomElement& parent, const QString& name, ZNumberFormatter& formatter);

    static bool WriteCheckListWithStateType(QDomElement& parent, const QString& name,
                                            const ZCheckListWithStateType& list);
    static bool ReadCheckListWithStateType(QDomElement& parent, const QString& name,
                                           ZCheckListWithStateType& list);
};
