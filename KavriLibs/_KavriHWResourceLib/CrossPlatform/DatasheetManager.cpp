/*
 * Holds an XML catalogue as one DOM tree and answers lookups by walking its elements in document
 * order. SummarizeSensors fills the summary from that tree, loading the file first when the tree
 * has no root element. Summary-based lookups (FindSummaryItem, FindIconID, GetDatasheet,
 * GetSensorSummary) find nothing until it has run, while tag, group, output, interface and unit
 * lookups need just the tree. Sensor and interface groups are parsed on first use into caches that
 * SetDocument empties. Unit types carry the group ID above the low eight bits and the unit ID in
 * them.
 */
#include "DatasheetManager.h"
#include "DomUtils.h"
#include "ZHWResourceInfo.h"
#include <QDebug>
#include <QDomElement>
#include <QFile>
#include <algorithm>
#include <iterator>

using ZData::UnitType;

std::unique_ptr<DatasheetManager> DatasheetManager::sInstance;

namespace
{
// A decimal integer attribute; missing or not a number reads as 0.
int ReadInt(const QDomElement& e, const QString& name)
{
    bool ok = false;
    const int v = e.attribute(name).trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

int ReadID(const QDomElement& e)
{
    return ReadInt(e, QStringLiteral("ID"));
}

// A malformed number reads as 0, which GetUnitScaleAndOffset takes as "no usable scale" for Scale
// and as "no shift" for Offset.
double ReadDouble(const QDomElement& e, const QString& name)
{
    bool ok = false;
    const double v = e.attribute(name).trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

// Comma lists of the unit table drop empty items and keep blanks.
QStringList SplitTags(const QString& text)
{
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Without a root or a "Units" child this is a null element. Its child lookups give null as well,
// so the loops of the callers end at once without a separate check.
QDomElement UnitsElement(const QDomDocument& doc)
{
    return doc.documentElement().firstChildElement(QStringLiteral("Units"));
}

// The unit type of a "Unit" element in its "UnitGroup".
UnitType::Enum UnitTypeOf(const QDomElement& group, const QDomElement& unit)
{
    return UnitType::FromGroupAndUnit(ReadID(group), ReadID(unit));
}

// The first unit with the tag, walking the groups and their units in document order; null for none.
QDomElement FindUnitByTag(const QDomDocument& doc, const QString& tag)
{
    const QDomElement units = UnitsElement(doc);
    for (QDomElement g = units.firstChildElement(QStringLiteral("UnitGroup")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("UnitGroup")))
    {
        for (QDomElement u = g.firstChildElement(QStringLiteral("Unit")); !u.isNull();
             u = u.nextSiblingElement(QStringLiteral("Unit")))
        {
            if (u.attribute(QStringLiteral("Tag")) == tag)
                return u;
        }
    }
    return QDomElement();
}

// The children named `item` of the root's first child named `list`, in document order.
template <typename Visit>
void ForEachListItem(const QDomDocument& doc, const QString& list, const QString& item, Visit visit)
{
    // A missing list gives a null parent and therefore no visits.
    const QDomElement parent = doc.documentElement().firstChildElement(list);
    for (QDomElement e = parent.firstChildElement(item); !e.isNull(); e = e.nextSiblingElement(item))
    {
        // The visitor steers the walk: true goes on to the next element, false ends it.
        if (!visit(e))
            return;
    }
}

// A group cache entry holds the group ID, then inclusive (low, high) pairs.
bool InRanges(const std::vector<int>* entry, int id)
{
    if (!entry)
        return false;
    // Index 0 is the group ID, so pairs start at 1. With {7, 100, 105, 200, 200}, ID 103 matches
    // the first pair and 200 the second, while 7 is not compared.
    for (size_t i = 1; i + 1 < entry->size(); i += 2)
    {
        if ((*entry)[i] <= id && id <= (*entry)[i + 1])
            return true;
    }
    return false;
}

// Names sort without one leading "?", the marker of a tag without text.
QString SortName(const QString& name)
{
    return name.startsWith(QLatin1Char('?')) ? name.mid(1) : name;
}
} // namespace

DatasheetManager::DatasheetManager() : mLocale(QStringLiteral("enu")) {}

DatasheetManager* DatasheetManager::instance()
{
    // The constructor is private, so std::make_unique could not call it; hence the plain new. The
    // first call after FreeInstance creates a fresh manager with no document.
    if (!sInstance)
        sInstance.reset(new DatasheetManager());
    return sInstance.get();
}

void DatasheetManager::FreeInstance()
{
    sInstance.reset();
}

// QDomDocument copies share one tree, so later edits through the caller's document show up here
// too. The summary stays empty until SummarizeSensors runs, and that call skips the file when the
// document has a root element.
void DatasheetManager::SetDocument(const QDomDocument& doc)
{
    mDoc = doc;
    mSummary.clear();
    mSensorGroups.clear();
    mInterfaceGroups.clear();
}

int DatasheetManager::SummarizeSensors()
{
    mSummary.clear();
    // The root element is the only sign of a loaded catalogue, so a load that failed is tried
    // again on the next call.
    if (mDoc.documentElement().isNull())
    {
        mDatasheetPath = ZHWResourceInfo::Instance()->GetSensorDataSheetPath();
        qDebug().noquote() << QStringLiteral("mDatasheetPath = ") + mDatasheetPath;
        // The file name is appended without a separator, so the path must already end in one.
        QFile file(mDatasheetPath + QStringLiteral("datasheets.xml"));
        if (!file.open(QIODevice::ReadOnly))
        {
            qDebug("datasheets.xml file not found");
            return 0;
        }
        // A file that is not well formed leaves what the parser built; the lookups use that.
        DomUtils::SetContent(mDoc, &file);
        // Runs on the file path only, and before the loop below asks the same object for localized
        // names. A catalogue given through SetDocument does not trigger it.
        ZHWResourceInfo::Instance()->Initialize();
    }

    ForEachListItem(mDoc, QStringLiteral("Sensors"), QStringLiteral("Sensor"),
                    [this](const QDomElement& s)
                    {
                        DatasheetSummaryItem item;
                        item.sensorID = ReadID(s);
                        item.iconID = ReadInt(s, QStringLiteral("IconID"));
                        // An absent attribute counts as one input, but one that is present and
                        // unreadable gives 0 through ReadInt.
                        item.numInputs = s.hasAttribute(QStringLiteral("NumInputs"))
                                             ? ReadInt(s, QStringLiteral("NumInputs"))
                                             : 1;
                        item.name = ZHWResourceInfo::Instance()->GetLocalizedSensorName(
                            s.attribute(QStringLiteral("Tag")));
                        // The element is a handle to the node in mDoc, not a copy; changing it
                        // through GetDatasheet changes the catalogue.
                        item.element = s;
                        // ID 0 also means a missing or unreadable ID. Sensors dropped here are
                        // unknown to the summary lookups, yet GetSensorNameTagFromID still sees
                        // them because it walks the document.
                        if (item.sensorID != 0 && !item.name.isEmpty())
                            mSummary.push_back(item);
                        return true;
                    });
    return static_cast<int>(mSummary.size());
}

void DatasheetManager::GetSensorSummary(int groupID, std::vector<DatasheetSummaryItem>& items)
{
    for (const DatasheetSummaryItem& item : mSummary)
    {
        if (IsSensorInGroup(item.sensorID, groupID))
            items.push_back(item);
    }

    static const int kOrderA[] = {23015, 23005, 23001, 23002, 23003, 23006, 23011, 23004, 23019,
                                  23007, 23018, 23010, 23008, 23050, 23052, 23051, 23053};
    static const int kOrderB[] = {23050, 23052, 23051, 23053};
    const int* listBegin = nullptr;
    const int* listEnd = nullptr;
    if (groupID == kOrderedGroupA)
    {
        listBegin = std::begin(kOrderA);
        listEnd = std::end(kOrderA);
    }
    else if (groupID == kOrderedGroupB)
    {
        listBegin = std::begin(kOrderB);
        listEnd = std::end(kOrderB);
    }

    // Keys are computed once, so a missing group logs once per item rather than once per comparison.
    struct Keyed
    {
        DatasheetSummaryItem item;
        long listPos;   // position in the order list; past its end when not listed
        long long rank; // wide: "NumInputs" comes from the file and may be any int
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    // The "not listed" position is the list length: 17 for group A, 4 for group B. With no list
    // both pointers are null and it is 0, so every item gets position 0 and the rank decides.
    const long unlisted = listEnd - listBegin;
    for (DatasheetSummaryItem& item : items)
    {
        const long pos = listBegin ? std::find(listBegin, listEnd, item.sensorID) - listBegin : unlisted;
        long long rank = 0;
        // Members of kFirstListedGroup get rank 1 and the others their input count plus one, so a
        // one-input sensor gets 2 and a three-input sensor 4. In group A the rank stays 0 because
        // it is not compared there.
        if (groupID != kOrderedGroupA && pos == unlisted)
            rank = IsSensorInGroup(item.sensorID, kFirstListedGroup) ? 1 : item.numInputs + 1LL;
        keyed.push_back(Keyed{std::move(item), pos, rank});
    }
    std::sort(keyed.begin(), keyed.end(),
              [groupID, unlisted](const Keyed& a, const Keyed& b)
              {
                  // Listed items come first, in list order, since the unlisted position is the
                  // largest.
                  if (a.listPos != b.listPos)
                      return a.listPos < b.listPos;
                  // Two entries with the same listed ID, or two unlisted ones in group A, count as
                  // equal. std::sort is not stable, so their order among themselves is
                  // unspecified.
                  if (a.listPos != unlisted || groupID == kOrderedGroupA)
                      return false;
                  if (a.rank != b.rank)
                      return a.rank < b.rank;
                  // The comparison goes by character code, not by language rules: "Z" sorts before
                  // "a".
                  return SortName(a.item.name) < SortName(b.item.name);
              });
    items.clear();
    for (Keyed& k : keyed)
        items.push_back(std::move(k.item));
}

void DatasheetManager::GetSensorSummary(int groupID, NameValuePairVector& items)
{
    // The scratch vector starts empty, so pairs the caller already has in `items` take no part in
    // the sort.
    std::vector<DatasheetSummaryItem> sorted;
    GetSensorSummary(groupID, sorted);
    for (const DatasheetSummaryItem& item : sorted)
        items.AddItem(item.name, item.sensorID);
}

// Returns the first match when an ID occurs twice. The pointer refers into mSummary, so
// SetDocument ends its validity as well.
const DatasheetSummaryItem* DatasheetManager::FindSummaryItem(int sensorID) const
{
    for (const DatasheetSummaryItem& item : mSummary)
    {
        if (item.sensorID == sensorID)
            return &item;
    }
    return nullptr;
}

// A result of 0 means either an unknown sensor or one without a readable icon ID.
int DatasheetManager::FindIconID(int sensorID) const
{
    const DatasheetSummaryItem* item = FindSummaryItem(sensorID);
    return item ? item->iconID : 0;
}

// On false `sensor` keeps its old value.
bool DatasheetManager::GetDatasheet(int sensorID, QDomElement& sensor) const
{
    const DatasheetSummaryItem* item = FindSummaryItem(sensorID);
    if (!item)
        return false;
    sensor = item->element;
    return true;
}

// Returns the first match or a null element. Reading an attribute of a null element gives an empty
// string, which is why the tag getters can chain attribute() without a check.
QDomElement DatasheetManager::FindByID(const QString& listName, const QString& itemName, int id) const
{
    QDomElement found;
    ForEachListItem(mDoc, listName, itemName,
                    [&found, id](const QDomElement& e)
                    {
                        if (ReadID(e) != id)
                            return true;
                        found = e;
                        return false;
                    });
    return found;
}

QString DatasheetManager::GetSensorNameTagFromID(int sensorID) const
{
    return FindByID(QStringLiteral("Sensors"), QStringLiteral("Sensor"), sensorID)
        .attribute(QStringLiteral("Tag"));
}

bool DatasheetManager::GetOutputDatasheet(int outputID, QDomElement& output) const
{
    // Elements with a missing or unreadable ID read as 0, so a search for 0 could return one of
    // them; it is refused up front.
    const QDomElement e = outputID == 0
                              ? QDomElement()
                              : FindByID(QStringLiteral("Outputs"), QStringLiteral("Output"), outputID);
    if (e.isNull())
        return false;
    output = e;
    return true;
}

bool DatasheetManager::GetInterfaceDatasheet(int interfaceID, QDomElement& interface) const
{
    const QDomElement e =
        interfaceID == 0 ? QDomElement()
                         : FindByID(QStringLiteral("Interfaces"), QStringLiteral("Interface"), interfaceID);
    if (e.isNull())
        return false;
    interface = e;
    return true;
}

bool DatasheetManager::IsSensorInGroup(int sensorID, int groupID)
{
    const std::vector<int>* entry =
        FindGroup(mSensorGroups, QStringLiteral("SensorGroups"), QStringLiteral("SensorIDs"), groupID, true);
    return InRanges(entry, sensorID);
}

bool DatasheetManager::IsInterfaceInGroup(int interfaceID, int groupID)
{
    // The final false keeps failed interface groups quiet; the log texts in FindGroup speak of
    // sensor groups.
    const std::vector<int>* entry = FindGroup(mInterfaceGroups, QStringLiteral("InterfaceGroups"),
                                              QStringLiteral("InterfaceIDs"), groupID, false);
    return InRanges(entry, interfaceID);
}

// The result points into the cache vector, and a later call that adds a group may reallocate it.
// Use the pointer before the next FindGroup, as both callers do.
const std::vector<int>* DatasheetManager::FindGroup(std::vector<std::vector<int>>& cache,
                                                    const QString& listName, const QString& idsName,
                                                    int groupID, bool log)
{
    for (const std::vector<int>& entry : cache)
    {
        // Each cached entry begins with its group ID, so front() always has an element to read.
        if (entry.front() == groupID)
            return &entry;
    }

    // Failures are not cached. A lookup made before the catalogue is loaded can therefore succeed
    // later, but a bad group is searched and logged again on every call.
    const QDomElement group = FindByID(listName, QStringLiteral("Group"), groupID);
    if (group.isNull())
    {
        if (log)
            qDebug("Could not find sensor Group ID %d", groupID);
        return nullptr;
    }
    const QStringList items = group.attribute(idsName).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (items.isEmpty())
    {
        if (log)
            qDebug("Sensor Group ID %d was empty", groupID);
        return nullptr;
    }

    // For group 7, the text "100-105, 200" becomes {7, 100, 105, 200, 200}: a range gives its two
    // ends, and a single ID is stored twice so that InRanges handles pairs only.
    std::vector<int> entry{groupID};
    for (int i = 0; i < items.size(); ++i)
    {
        const QStringList parts = items[i].split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (parts.size() != 1 && parts.size() != 2)
        {
            if (log)
                qDebug("Sensor Group ID %d, item %d format was invalid", groupID, i);
            return nullptr;
        }
        for (const QString& part : parts)
        {
            bool ok = false;
            // The value is stored before `ok` is tested, which does no harm: a bad number drops
            // the whole local entry, including the items parsed before it.
            entry.push_back(part.trimmed().toInt(&ok, 10));
            if (!ok)
            {
                if (log)
                    qDebug("Sensor Group ID %d, item %d number was invalid", groupID, i);
                return nullptr;
            }
        }
        if (parts.size() == 1)
            entry.push_back(entry.back());
    }
    cache.push_back(std::move(entry));
    return &cache.back();
}

int DatasheetManager::GetGenericMeasurementTypeFromTag(const QString& tag) const
{
    // -1 means no such tag; a matching measurement without a readable ID gives 0 instead.
    int type = -1;
    ForEachListItem(mDoc, QStringLiteral("GenericMeasurements"), QStringLiteral("Measurement"),
                    [&type, &tag](const QDomElement& m)
                    {
                        if (m.attribute(QStringLiteral("Tag")) != tag)
                            return true;
                        type = ReadID(m);
                        return false;
                    });
    return type;
}

QString DatasheetManager::GetGenericMeasurementTagFromType(int type) const
{
    return FindByID(QStringLiteral("GenericMeasurements"), QStringLiteral("Measurement"), type)
        .attribute(QStringLiteral("Tag"));
}

// The two lists run in parallel: tags[i] belongs to types[i]. Entries are added even when the tag
// is empty or the ID reads as 0, which keeps the indexes aligned.
bool DatasheetManager::GetGenericMeasurementLists(QStringList& tags, QList<int>& types) const
{
    tags.clear();
    types.clear();
    ForEachListItem(mDoc, QStringLiteral("GenericMeasurements"), QStringLiteral("Measurement"),
                    [&tags, &types](const QDomElement& m)
                    {
                        tags.append(m.attribute(QStringLiteral("Tag")));
                        types.append(ReadID(m));
                        return true;
                    });
    return !tags.isEmpty();
}

UnitType::Enum DatasheetManager::GetUnitTypeFromUnitTag(const QString& tag) const
{
    const QDomElement u = FindUnitByTag(mDoc, tag);
    return u.isNull() ? UnitType::None : UnitTypeOf(u.parentNode().toElement(), u);
}

QString DatasheetManager::GetUnitTagFromUnitType(UnitType::Enum unitType) const
{
    // 0x0305, for example, splits into group 3 and unit 5.
    const int group = static_cast<int>(unitType) >> 8;
    const int unit = static_cast<int>(unitType) & 0xFF;
    const QDomElement units = UnitsElement(mDoc);
    for (QDomElement g = units.firstChildElement(QStringLiteral("UnitGroup")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("UnitGroup")))
    {
        if (ReadID(g) != group)
            continue;
        for (QDomElement u = g.firstChildElement(QStringLiteral("Unit")); !u.isNull();
             u = u.nextSiblingElement(QStringLiteral("Unit")))
        {
            if (ReadID(u) == unit)
                return u.attribute(QStringLiteral("Tag"));
        }
    }
    return QString();
}

// Finds the measurement of the sensor, then the unit group that contains its "UnitType" tag, and
// chooses one metric and one US unit from that group. For each, the named variant is asked first,
// then the group's own default, then the group's first unit. Use the outputs only on true: one of
// them may have been written before a false return.
bool DatasheetManager::GetUnitFormatTypesFromSensorMeasurement(int sensorID, int measurementID,
                                                               UnitType::Enum& metricUnit,
                                                               UnitType::Enum& usUnit) const
{
    const QString unitName = QStringLiteral("Unit");
    bool metricSet = false;
    bool usSet = false;
    QString metricTag;
    QString usTag;
    const QDomElement root = mDoc.documentElement();
    const QDomElement sensors = root.firstChildElement(QStringLiteral("Sensors"));
    const QDomElement units = root.firstChildElement(QStringLiteral("Units"));
    for (QDomElement s = sensors.firstChildElement(QStringLiteral("Sensor")); !s.isNull();
         s = s.nextSiblingElement(QStringLiteral("Sensor")))
    {
        if (ReadID(s) != sensorID)
            continue;
        for (QDomElement m = s.firstChildElement(QStringLiteral("Measurement")); !m.isNull();
             m = m.nextSiblingElement(QStringLiteral("Measurement")))
        {
            if (ReadID(m) != measurementID)
                continue;
            const QString unitTag = m.attribute(QStringLiteral("UnitType"));
            const QString variantTag = m.attribute(QStringLiteral("UnitGroup"));
            for (QDomElement g = units.firstChildElement(QStringLiteral("UnitGroup")); !g.isNull();
                 g = g.nextSiblingElement(QStringLiteral("UnitGroup")))
            {
                const int group = ReadID(g);
                int count = 0;
                for (QDomElement u = g.firstChildElement(unitName); !u.isNull();
                     u = u.nextSiblingElement(unitName))
                {
                    if (u.attribute(QStringLiteral("Tag")) != unitTag)
                        continue;
                    if (!variantTag.isEmpty())
                    {
                        for (QDomElement v = g.firstChildElement(QStringLiteral("Group")); !v.isNull();
                             v = v.nextSiblingElement(QStringLiteral("Group")))
                        {
                            if (v.attribute(QStringLiteral("Tag")) != variantTag)
                                continue;
                            // A variant without a locale sets the metric tag and lends it to the
                            // US side if that is still open. A "usc" variant overwrites the US
                            // tag. With defaults "m" and "ft" the result is m and ft, whichever
                            // variant comes first.
                            if (!v.hasAttribute(QStringLiteral("Locale")))
                            {
                                metricTag = v.attribute(QStringLiteral("Default"));
                                metricSet = true;
                                if (!usSet)
                                {
                                    usTag = metricTag;
                                    usSet = true;
                                }
                            }
                            else if (v.attribute(QStringLiteral("Locale")) == QLatin1String("usc"))
                            {
                                usTag = v.attribute(QStringLiteral("Default"));
                                usSet = true;
                            }
                        }
                    }
                    // Group-wide defaults fill only what the variant left open.
                    if (!usSet && g.hasAttribute(QStringLiteral("USDefault")))
                    {
                        usTag = g.attribute(QStringLiteral("USDefault"));
                        usSet = true;
                    }
                    if (!metricSet && g.hasAttribute(QStringLiteral("Default")))
                    {
                        metricTag = g.attribute(QStringLiteral("Default"));
                        metricSet = true;
                    }
                    // With no default named anywhere, the first unit of the group is taken
                    // directly; if that settles both sides, no tag search is needed.
                    const QDomElement first = g.firstChildElement(unitName);
                    const UnitType::Enum firstType = UnitType::FromGroupAndUnit(group, ReadID(first));
                    if (!usSet)
                    {
                        usUnit = firstType;
                        ++count;
                    }
                    if (!metricSet)
                    {
                        metricUnit = firstType;
                        ++count;
                    }
                    if (count >= 2)
                        return true;
                    for (QDomElement w = first; !w.isNull(); w = w.nextSiblingElement(unitName))
                    {
                        const QString tag = w.attribute(QStringLiteral("Tag"));
                        const UnitType::Enum type = UnitType::FromGroupAndUnit(group, ReadID(w));
                        // Two separate tests, because one unit may serve both sides: when both
                        // tags are "m", that unit raises the count from 0 to 2 and ends the
                        // search.
                        if (usSet && tag == usTag)
                        {
                            usUnit = type;
                            if (++count >= 2)
                                return true;
                        }
                        if (metricSet && tag == metricTag)
                        {
                            metricUnit = type;
                            if (++count >= 2)
                                return true;
                        }
                    }
                }
            }
        }
    }
    return false;
}

bool DatasheetManager::GetSelectableUnitTypesFromUnitTag(const QString& unitTag, const QString& variantTag,
                                                         QVector<UnitType::Enum>& selectable,
                                                         UnitType::Enum& defaultUnit) const
{
    // Outputs are reset before the search, so on false the caller gets None and an empty list.
    defaultUnit = UnitType::None;
    selectable.clear();
    const QDomElement unit = FindUnitByTag(mDoc, unitTag);
    if (unit.isNull())
        return false;
    const QDomElement group = unit.parentNode().toElement();
    QString defaultTag = group.attribute(QStringLiteral("Default"));

    QDomElement variant;
    if (!variantTag.isEmpty())
    {
        for (QDomElement v = group.firstChildElement(QStringLiteral("Group")); !v.isNull();
             v = v.nextSiblingElement(QStringLiteral("Group")))
        {
            if (v.attribute(QStringLiteral("Tag")) != variantTag)
                continue;
            const QStringList locales = SplitTags(v.attribute(QStringLiteral("Locale")));
            // A variant without locales is only a fallback while nothing is chosen. One that lists
            // mLocale replaces any earlier choice, so the last such variant wins.
            if ((variant.isNull() && locales.isEmpty()) || locales.contains(mLocale))
                variant = v;
        }
    }
    QStringList filter;
    if (!variant.isNull())
    {
        filter = SplitTags(variant.attribute(QStringLiteral("Units")));
        const QString variantDefault = variant.attribute(QStringLiteral("Default"));
        // The default comes from the variant if it names one, else from the group, else it is the
        // requested unit itself.
        if (!variantDefault.isEmpty())
            defaultTag = variantDefault;
    }
    if (defaultTag.isEmpty())
        defaultTag = unitTag;

    for (QDomElement u = group.firstChildElement(QStringLiteral("Unit")); !u.isNull();
         u = u.nextSiblingElement(QStringLiteral("Unit")))
    {
        const UnitType::Enum type = UnitTypeOf(group, u);
        const QString tag = u.attribute(QStringLiteral("Tag"));
        // The default is matched against the whole group, not the filtered list, so it may be
        // absent from `selectable`. It stays None if no unit has the tag.
        if (tag == defaultTag)
            defaultUnit = type;
        // An empty filter, from no variant or one without "Units", admits the whole group.
        if (filter.isEmpty() || filter.contains(tag))
            selectable.append(type);
    }
    return true;
}

bool DatasheetManager::GetUnitScaleAndOffset(UnitType::Enum from, UnitType::Enum to, double& scale,
                                             double& offset) const
{
    const int group = static_cast<int>(from) >> 8;
    if (group != static_cast<int>(to) >> 8)
        return false;
    const int fromUnit = static_cast<int>(from) & 0xFF;
    const int toUnit = static_cast<int>(to) & 0xFF;
    // Equal units are answered without the catalogue, so this works even before it is loaded.
    if (fromUnit == toUnit)
    {
        scale = 1.0;
        offset = 0.0;
        return true;
    }

    double scaleFrom = 0.0;
    double offsetFrom = 0.0;
    double scaleTo = 0.0;
    double offsetTo = 0.0;
    QDomElement g = UnitsElement(mDoc).firstChildElement(QStringLiteral("UnitGroup"));
    // If the group is absent, `g` ends up null, the unit loop does not run and both scales stay 0,
    // which the check below turns into false.
    while (!g.isNull() && ReadID(g) != group)
        g = g.nextSiblingElement(QStringLiteral("UnitGroup"));
    for (QDomElement u = g.firstChildElement(QStringLiteral("Unit")); !u.isNull();
         u = u.nextSiblingElement(QStringLiteral("Unit")))
    {
        const int id = ReadID(u);
        if (id == toUnit)
        {
            scaleTo = ReadDouble(u, QStringLiteral("Scale"));
            offsetTo = ReadDouble(u, QStringLiteral("Offset"));
        }
        if (id == fromUnit)
        {
            scaleFrom = ReadDouble(u, QStringLiteral("Scale"));
            offsetFrom = ReadDouble(u, QStringLiteral("Offset"));
        }
    }
    // Zero covers an unknown unit as well as a missing or unreadable scale, and it also keeps the
    // division below valid.
    if (scaleFrom == 0.0 || scaleTo == 0.0)
        return false;
    // Each unit is stored as base * Scale + Offset, so the base value is eliminated here. With
    // Celsius as 1 and 0 and Fahrenheit as 1.8 and 32, going from Fahrenheit to Celsius gives a
    // scale of about 0.5556 and an offset of about -17.78, which turns 212 into 100.
    scale = scaleTo / scaleFrom;
    offset = offsetTo - offsetFrom * scale;
    return true;
}
