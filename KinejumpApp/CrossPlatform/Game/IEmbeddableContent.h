#pragma once
class ZDataToken;

// A screen element of the game that shows one column of data the view hands it.
class IEmbeddableContent
{
public:
    virtual ~IEmbeddableContent() = default;
    virtual void SetDisplayedDataToken(ZDataToken token) = 0;
    virtual void EmbeddedContentUpdated() {}
};
