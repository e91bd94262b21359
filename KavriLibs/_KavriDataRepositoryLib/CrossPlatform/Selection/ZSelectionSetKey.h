#pragma once
#include "ISavable.h"
#include "ZDataToken.h"
#include <QHash>

// Names the column of a selection set: the data source and data set of a token (type and unit aside).
class ZSelectionSetKey : public ISavable
{
public:
    ZSelectionSetKey() = default;
    explicit ZSelectionSetKey(const ZDataToken& token) : mToken(token) {}
    ZSelectionSetKey(const ZSelectionSetKey&) = default;
    ZSelectionSetKey& operator=(const ZSelectionSetKey&) = default;
    ~ZSelectionSetKey() override = default;

    const ZDataToken& GetDataToken() const { return mToken; }
    bool operator==(const ZSelectionSetKey& other) const
    {
        return mToken.GetDataSourceID() == other.mToken.GetDataSourceID() &&
               mToken.GetDataSetID() == other.mToken.GetDataSetID();
    }

    void Save(QDomElement& element) override;
    void Open(QDomElement& element) override;

private:
    ZDataToken mToken;
};

uint qHash(const ZSelectionSetKey& key, uint seed = 0);
