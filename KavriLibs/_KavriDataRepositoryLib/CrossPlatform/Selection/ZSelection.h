#pragma once
#include "ExperimentUID.h"
#include "ISavable.h"
#include "ZDataToken.h"
#include "ZDataValue.h"

namespace ZData
{
class IDataBundle;
}

// One chosen range of one column: a range of values, a range of row indexes, or everything. A value type
// whose fields the selection classes and the bundles read and write directly.
class ZSelection : public ISavable
{
public:
    enum Type : unsigned int
    {
        None = 0,
        ValueRange = 1,
        IndexRange = 2,
        InfiniteRange = 3
    };

    static const ZSelection EMPTY_SELECTION;

    ZSelection();
    ZSelection(const ExperimentUID& id, const ZDataToken& token);
    ZSelection(const ZSelection&) = default;
    ZSelection& operator=(const ZSelection&) = default;
    ~ZSelection() override = default;

    // Ignored when either value is not a usable number or the range is the current one.
    void SetDataRange(const ZDataValue& begin, const ZDataValue& end);
    void GetDataRange(ZDataValue& begin, ZDataValue& end) const;
    void SetIndexRange(unsigned int begin, unsigned int end);
    void GetIndexRange(unsigned int& begin, unsigned int& end) const;
    void GetOrderedIndexRange(unsigned int& lower, unsigned int& upper) const;
    void SetInfiniteRange();
    bool IsEmpty() const;
    // Only a value range holds values; the active flag is not consulted.
    bool IsDataWithinSelectedDataRange(const ZDataValue& value) const;

    bool operator==(const ZSelection& other) const;
    bool operator!=(const ZSelection& other) const { return !(*this == other); }

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

    // Not NaN, neither empty nor imaginary, no top flag.
    static bool IsUsable(const ZDataValue& value) { return value.IsValidNumber(); }

    ExperimentUID selectionID;
    ZDataToken dataToken;
    bool active = false;
    bool internal = false;
    bool containsExcludedData = false;
    bool referenceIndexes = false;
    ExperimentUID parentSelectionID;
    unsigned int type = None;
    ZDataValue beginValue;
    ZDataValue endValue;
    ZDataValue minimum;
    ZDataValue maximum;
    unsigned int beginIndex = 0xFFFFFFFFu;
    unsigned int endIndex = 0xFFFFFFFFu;
    unsigned int lowerIndex = 0xFFFFFFFFu;
    unsigned int upperIndex = 0xFFFFFFFFu;
    ZData::IDataBundle* bundle = nullptr;

private:
    void OrderValues();
};
