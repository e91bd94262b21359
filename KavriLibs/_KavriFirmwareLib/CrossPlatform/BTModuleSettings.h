#pragma once
#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>

class VantixDriver;

// The classic Bluetooth module inside some interfaces, spoken to in its text commands through the
// interface's serial FIFO: reads the module's version, address and name, and writes the configuration
// the interface needs, checking afterwards in the module's own listing that it took it. Everything the
// module answers is outside input: lines are bounded and numbers checked before use.
class BTModuleSettings
{
public:
    static constexpr int kBufferSize = 4096;
    static constexpr int kAddressSize = 6;
    // Six two-digit groups and five colons.
    static constexpr int kAddressTextLength = 17;
    // The module keeps at most 31 characters.
    static constexpr int kNameSize = 32;
    static constexpr int kVersionLineSize = 64;
    static constexpr int kAnswerWaitMs = 500;
    static constexpr int kCommandWaitMs = 200;
    // The pairing PIN comes from this setting; without it every module gets the default.
    static constexpr const char* kPinSetting = "Firmware/BluetoothModulePIN";
    static constexpr const char* kDefaultPin = "5382";

    // Blocks the calling thread for that many milliseconds; tests install their own.
    using Sleeper = std::function<void(int ms)>;

    // The driver is not owned; the module's answers are kept in a buffer of `bufferSize` bytes.
    explicit BTModuleSettings(VantixDriver* driver, int bufferSize = kBufferSize);

    // Asks the module for its banner and its listing of settings and reads version, address and name
    // from them; false when a read fails or one of the three is missing or malformed.
    bool LoadSettings();
    // Writes the configuration with the current name, empties the module's pairing table, and reads the
    // listing back; false unless the name and every command show in it.
    bool SaveSettings();
    // The text after `key` in the last answers, blanks skipped, up to the end of its line and at most
    // max - 1 characters; null when the key is absent.
    const char* FindLine(const char* key, char* out, int max) const;

    // The pairing PIN written into the module: four decimal digits; anything else is refused.
    bool SetPin(const QByteArray& pin);
    // The name is cut at a line end and to what the module keeps.
    void SetName(const QByteArray& name);
    QByteArray GetName() const { return mName; }
    const std::array<uint8_t, kAddressSize>& GetAddress() const { return mAddress; }
    QByteArray GetAddressText() const { return mAddressText; }
    int GetMajor() const { return mVersion[0]; }
    int GetMinor() const { return mVersion[1]; }
    int GetPatch() const { return mVersion[2]; }
    int GetBuild() const { return mVersion[3]; }
    // The last answers as one text.
    const QByteArray& GetText() const { return mText; }

    void SetSleeper(Sleeper sleeper) { mSleeper = std::move(sleeper); }

private:
    struct Command
    {
        // What is looked for in the listing; also what a failure names.
        QByteArray key;
        QByteArray text;
    };

    bool Write(const QByteArray& bytes);
    // Appends what the module sent to the text, up to the buffer's end; false when the read fails.
    bool ReadAppend();
    // Sends a command and appends the module's answer; logs the step that failed.
    bool Ask(const QByteArray& command, const char* writeFailure, const char* readFailure);
    void ParseVersion(const char* line);
    bool ParseAddress(const char* line);
    void Sleep(int ms);

    VantixDriver* mDriver;
    int mBufferSize;
    QByteArray mText;
    std::array<uint8_t, kAddressSize> mAddress{};
    QByteArray mAddressText;
    QByteArray mName;
    int mVersion[4] = {0, 0, 0, 0};
    QByteArray mPin = kDefaultPin;
    Sleeper mSleeper;
};
