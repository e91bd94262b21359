/*
 * Decodes a 48-byte calibration block field by field and accepts it only with the expected marker
 * and size word.
 */
#include "MinkaFlashCalData.h"

#include "LittleEndianReader.h"

#include <cstring>
#include <initializer_list>

bool MinkaFlashCalData::Parse(const unsigned char* bytes, int length, MinkaFlashCalData& record)
{
    std::memset(&record, 0, sizeof(record));
    if (bytes == nullptr || length != kSize)
        return false;
    LittleEndianReader reader(bytes, length);
    record.marker = reader.U32();
    record.size = reader.U32();
    // The copy doesn't move the reader, so Skip must follow.
    std::memcpy(record.unused, bytes + 8, sizeof(record.unused));
    reader.Skip(int(sizeof(record.unused)));
    for (double* value : {&record.mux0, &record.mux1, &record.Vout, &record.Iout})
    {
        // Separate statements fix the order: low word first.
        const uint64_t low = reader.U32();
        const uint64_t bits = low | (uint64_t(reader.U32()) << 32);
        std::memcpy(value, &bits, sizeof(bits));
    }
    // A wrong marker or size still leaves the record filled.
    return reader.Ok() && record.marker == kMarker && record.size == uint32_t(kSize);
}
