#pragma once

class IRenderSetAggregatorOwner;

// Combines the statistics and nearest-point answers of a plot area's renderer pools.
class ZRenderSetAggregator
{
public:
    explicit ZRenderSetAggregator(IRenderSetAggregatorOwner* owner) : mOwner(owner) {}
    virtual ~ZRenderSetAggregator() = default;
    ZRenderSetAggregator(const ZRenderSetAggregator&) = delete;
    ZRenderSetAggregator& operator=(const ZRenderSetAggregator&) = delete;

    IRenderSetAggregatorOwner* GetOwner() const { return mOwner; }

private:
    IRenderSetAggregatorOwner* mOwner;
};
