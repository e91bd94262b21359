#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>

// The firmware images that ship beside the program, one row per image id, with the shipped and
// optional versions that "versions.txt" in the firmware folder lists for them. Versions are packed:
// major << 16 | minor. Process-wide; filled once, on the polling thread.
class KavriFirmwareImageTable
{
public:
    struct Row
    {
        uint32_t id;
        // Null ends the table.
        const char* fileName;
        // Looked up for the item's display name.
        const char* logicalKey;
        uint32_t shippedVersion;
        uint32_t optionalVersion;
    };

    static constexpr int kRowCount = 56;
    // Lines of "versions.txt" are read in pieces of at most this many bytes.
    static constexpr int kMaxLinePiece = 255;
    static constexpr uint32_t kDataSheetImage = 17;
    static constexpr uint32_t kDataSheetBuiltInVersion = 0x10000;

    // The first row with that id, or null.
    static const Row* Find(uint32_t id);
    static QString FileName(uint32_t id);
    // The localized name of the row's key; empty without a row.
    static QString LocalizedName(uint32_t id);
    // Every row in table order, the terminating one last.
    static const Row* Rows();

    // Fills the versions from "versions.txt" in the firmware folder unless the first row already has a
    // version; a missing file leaves them 0. Always true.
    static bool Load();
    // Fills the versions from the text of a "versions.txt"; rows it does not list keep theirs.
    static void ApplyVersionsText(const QByteArray& text);
    // Back to the built-in versions, so that the next Load reads the file again.
    static void ClearVersions();

    // A version token: an optional prefix ending in ":", then major, optionally "." and minor.
    static uint32_t ParseVersionToken(const QByteArray& token);
};
