#pragma once
#include <QByteArray>
#include <QDomElement>

// Reads a sensor's binary data sheet and renders it as a sensor element. The binary format belongs to
// the device library, which registers its codec with DatasheetManager::SetDataSheetCodec at start-up.
class IDataSheetCodec
{
public:
    enum class Result
    {
        Rendered,
        NotParsed,  // the bytes are no data sheet; the element is untouched
        NotRendered // parsed, but the rendering failed; the element keeps what was written
    };

    virtual ~IDataSheetCodec() = default;

    // Loads the bytes into a data sheet of its own, then saves its rendering into `sensor`. Called on
    // the caller's thread, possibly several at a time.
    virtual Result Render(const QByteArray& bytes, QDomElement& sensor) const = 0;
};
