#pragma once
#include <cstdint>

// Cuts the record stream of the larger older interface into typed records; numbers are big-endian.
class QuartoRecordDecoder
{
public:
    static constexpr int kMaxEntries = 9;
    static constexpr int kEdgeLength = 5;
    static constexpr int kMotionLength = 7;
    static constexpr int kSkippedLength = 5;
    static constexpr unsigned char kOverflow = 0x62;

    class Handler
    {
    public:
        virtual ~Handler() = default;
        // One signed value per entry, in entry order.
        virtual void OnSample(const int16_t* values, int count) = 0;
        // The new states of the four inputs and the time in units of 100 µs.
        virtual void OnEdge(int states, uint32_t time) = 0;
        virtual void OnMotion(int input, uint16_t value) = 0;
        virtual void OnOverflow() = 0;
    };

    // The length of the record that starts with `first` when a sample holds `entries` values.
    static int RecordLength(unsigned char first, int entries);
    // Hands every whole record to the handler and answers the bytes used; a record cut at the end
    // is left. An overflow uses up the rest. Entry counts above kMaxEntries are taken as kMaxEntries.
    static int Decode(const unsigned char* bytes, int length, int entries, Handler& handler);
};
