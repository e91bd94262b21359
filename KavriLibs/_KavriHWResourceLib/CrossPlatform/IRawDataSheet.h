#pragma once

class QByteArray;
class QDomElement;

// A sensor's binary data sheet as the catalogue imports it: parsed from its bytes, then rendered
// into the sensor element being built.
class IRawDataSheet
{
public:
    virtual ~IRawDataSheet() = default;
    virtual bool Load(const QByteArray& bytes) = 0;
    virtual bool Save(QDomElement& sensor) = 0;
};
