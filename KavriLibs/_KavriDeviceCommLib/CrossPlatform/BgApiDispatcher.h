#pragma once
class IBgApiHandler;

// Reads one whole message of the dongle (header and payload) and hands it to its handler by class
// and number.
class BgApiDispatcher
{
public:
    enum Result : int
    {
        Handled = 0,
        // No handler for this class and number.
        Unknown = 1,
        // Shorter than the header says or than its fields need.
        Malformed = 2
    };

    static bool IsEvent(const unsigned char* packet, int length);
    // Responses whose handler reports to a device's listener, which the event thread runs.
    static bool IsListenerResponse(const unsigned char* packet, int length);
    static Result Dispatch(const unsigned char* packet, int length, IBgApiHandler& handler);
};
