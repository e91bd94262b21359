#pragma once
class QDomElement;

// A persistent object writes its state into, and rebuilds it from, its own element of the document.
class ISavable
{
public:
    virtual ~ISavable() = default;
    virtual void Save(QDomElement& element) = 0;
    virtual void Open(QDomElement& element) = 0;
};
