#pragma once

class ZDataArea;
class ZDataRenderBasicProperties;

// The plot area as its renderers see it: the settings a new renderer starts from and the area they draw
// in.
class IRendererPlotArea
{
public:
    virtual ~IRendererPlotArea() = default;

    virtual ZDataArea* GetDataArea() = 0;
    virtual const ZDataRenderBasicProperties& GetRendererDefaults() const = 0;
};
