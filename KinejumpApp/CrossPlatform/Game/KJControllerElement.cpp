/*
 * Writes the game's state to one XML element and reads it back. Save puts single values in
 * attributes and the players in child elements, and Open looks the same names up again. The two
 * differ on the current profile: Save writes its ID, while Open also accepts a position, which has
 * to be turned into currentProfileId before the next Save or it is lost.
 */
#include "KJControllerElement.h"

#include "DomUtils.h"
#include "_GameDocumentNames.h"

#include <QDomDocument>
#include <QDomElement>

namespace
{
const QString kController = QStringLiteral("Controller");
const QString kCurrentUser = QStringLiteral("CurrentUser");
const QString kCurrentMeasurement = QStringLiteral("CurrentMeasurement");
const QString kCurrentProfileID = QStringLiteral("CurrentProfileID");
const QString kCurrentProfile = QStringLiteral("CurrentProfile");
const QString kNameID = QStringLiteral("NameID");
const QString kMeasurementID = QStringLiteral("MeasurementID");
const QString kProfileID = QStringLiteral("ProfileID");
const QString kHasInitialConnection = QStringLiteral("HasInitialConnection");
const QString kUserName = QStringLiteral("UserName");
const QString kID = QStringLiteral("ID");
} // namespace

void KJControllerElement::Save(QDomElement& parent) const
{
    // Save adds an element and does not replace one already below `parent`. After a second Save to
    // the same parent, Open still reads the first.
    QDomElement element = parent.ownerDocument().createElement(kController);
    parent.appendChild(element);
    DomUtils::SetAttribute(element, kCurrentUser, currentUser);
    DomUtils::SetAttribute(element, kCurrentMeasurement, currentMeasurement.ToString());
    DomUtils::SetAttribute(element, kCurrentProfileID, currentProfileId.ToString());
    DomUtils::SetAttribute(element, kNameID, nameParameterId.ToString());
    DomUtils::SetAttribute(element, kMeasurementID, measurementParameterId.ToString());
    DomUtils::SetAttribute(element, kProfileID, profileParameterId.ToString());
    DomUtils::SetAttribute(element, kHasInitialConnection, hasInitialConnection ? 1 : 0);
    for (const auto& player : players)
    {
        QDomElement user = parent.ownerDocument().createElement(kUserName);
        element.appendChild(user);
        DomUtils::SetAttribute(user, kName, player.first);
        DomUtils::SetAttribute(user, kID, player.second.ToString());
    }
}

bool KJControllerElement::Open(const QDomElement& parent, const QString& unknownName)
{
    const QDomElement element = parent.firstChildElement(kController);
    if (element.isNull())
        return false;
    currentUser = element.attribute(kCurrentUser, unknownName);
    currentMeasurement = ExperimentUID(element.attribute(kCurrentMeasurement));
    currentProfileIndex = -1;
    currentProfileId = ExperimentUID();
    bool indexOk = false;
    // A position wins over an ID when both are present, and the ID then stays at its default.
    if (element.hasAttribute(kCurrentProfile))
    {
        currentProfileIndex = element.attribute(kCurrentProfile).toInt(&indexOk);
        // toInt gives 0 for text that is no number, which would pass for the first position, so a
        // failure becomes -1.
        if (!indexOk)
            currentProfileIndex = -1;
    }
    else
        currentProfileId = ExperimentUID(element.attribute(kCurrentProfileID));
    nameParameterId = ExperimentUID(element.attribute(kNameID));
    measurementParameterId = ExperimentUID(element.attribute(kMeasurementID));
    profileParameterId = ExperimentUID(element.attribute(kProfileID));
    // An absent attribute means true, but text that is no number reads as 0 and so as false.
    hasInitialConnection = element.attribute(kHasInitialConnection, QStringLiteral("1")).toInt() != 0;
    // Without this, reading into an object already in use would add to its old players.
    players.clear();
    for (QDomElement user = element.firstChildElement(kUserName); !user.isNull();
         user = user.nextSiblingElement(kUserName))
        players.append({user.attribute(kName), ExperimentUID(user.attribute(kID))});
    return true;
}
