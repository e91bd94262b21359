#include "FuzzTarget.h"

#include "CMemParser.h"

#include <QString>

#include <vector>

// Runs the reads the input's own bytes choose over the rest of the input, as a device frame or a data
// sheet would be read; every read must stay inside the block.
int FuzzOne(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t ops = qMin<size_t>(data[0] % 16 + 1, size - 1);
    const uint8_t* script = data + 1;
    CMemParser parser(data + 1 + ops, long(size - 1 - ops));
    QString text;
    for (size_t i = 0; i < ops; ++i)
    {
        switch (script[i] % 10)
        {
        case 0:
            parser.ReadUINT1();
            break;
        case 1:
            parser.ReadUINT2();
            break;
        case 2:
            parser.ReadUINT4();
            break;
        case 3:
            parser.ReadFixed();
            break;
        case 4:
            parser.ReadFloat();
            break;
        case 5:
            parser.ReadDouble();
            break;
        case 6:
        {
            // Sized exactly, so that a write past the caller's buffer is seen.
            std::vector<char> buffer(1 + script[i] % 64);
            parser.ReadString(buffer.data(), int(buffer.size()));
            break;
        }
        case 7:
            parser.ReadAsciiString(text);
            break;
        case 8:
            parser.ReadUnicodeString(text);
            break;
        case 9:
        {
            std::vector<char> buffer(1 + script[i] % 64);
            parser.ReadBuffer(buffer.data(), int(buffer.size()));
            break;
        }
        default:
            parser.ReadUINT4();
            break;
        }
        if (parser.GetRemaining() < 0 || parser.GetPosition() < 0)
            KavriFuzz::Fail("the parser left its block");
    }
    return 0;
}
