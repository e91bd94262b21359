#pragma once

class QDomElement;
class ZPlotArea;

// Where an axis stands on a plot area: its side and its place on that side (index 0 next to the data
// area). Copied by value.
class ZAxisUsage
{
public:
    enum AxisRole : int
    {
        NoRole = 0,
        LeftDependentAxis = 1,
        RightDependentAxis = 2,
        HorizontalAxis = 3
    };

    ZAxisUsage() = default;
    ZAxisUsage(ZPlotArea* plotArea, AxisRole role, int index)
        : mPlotArea(plotArea), mRole(role), mIndex(index)
    {
    }
    ZAxisUsage(const ZAxisUsage&) = default;
    ZAxisUsage& operator=(const ZAxisUsage&) = default;
    virtual ~ZAxisUsage() = default;

    // A "ZAxisUsage" child of the parent with "ZAUIndex" and "ZAUAxisRole". Reading leaves the usage as it
    // was when the parent has no such child.
    virtual void Save(QDomElement& parent);
    virtual void Open(QDomElement& parent);

    ZPlotArea* GetPlotArea() const { return mPlotArea; }
    AxisRole GetAxisRole() const { return mRole; }
    int GetIndex() const { return mIndex; }
    void SetPlotArea(ZPlotArea* plotArea) { mPlotArea = plotArea; }
    void SetAxisRole(AxisRole role) { mRole = role; }
    void SetIndex(int index) { mIndex = index; }

    bool operator==(const ZAxisUsage& other) const
    {
        return mPlotArea == other.mPlotArea && mRole == other.mRole && mIndex == other.mIndex;
    }

private:
    ZPlotArea* mPlotArea = nullptr;
    AxisRole mRole = NoRole;
    int mIndex = -1;
};
