#pragma once
#include "ZXmlShape.h"

#include <QString>
#include <QtGlobal>

// What a document archive may hold. The reader refuses a document beyond any of these limits, and a save
// checks the same ones before it replaces the old file, so that no save writes what the next open refuses.
//
// The checks of "main.xml" are linear in its size, so its caps grow with the data files the document
// holds: every recorded run brings one, and some three kilobytes and a hundred nodes of description with
// it, which the caps allow thrice over. The ceilings keep the tree of a hostile archive, whatever entries
// it lists, within some two gigabytes of memory; a save beyond them (some forty thousand runs) is refused.
class ZDocumentLimits
{
public:
    // Each rule a refused archive breaks, with what its refusal carries (FileException::Refusal).
    enum class Rule
    {
        // size: the entries listed; limit: kMaxEntryCount.
        EntryCount,
        // entry "main.xml"; size: its bytes; limit: MainFileCap of the document.
        MainFileSize,
        // size: the entry's bytes; limit: kMaxEntrySize, or what the caller reads at once.
        EntrySize,
        // entry: the one that took the sum past the limit; size: the sum up to it; limit: kMaxTotalSize.
        TotalSize,
        // size, stored: the entry's bytes unpacked and packed; limit: kMaxInflationRatio.
        Inflation,
        // No entry; size, stored: all entries' bytes unpacked and packed; limit: kMaxInflationRatio.
        TotalInflation,
        // other: the entry whose stored bytes it shares.
        Overlap,
        // A link, a device or another special file, or a folder that is not one.
        SpecialFile,
        // A name that leads out of the folder it is unpacked to.
        Name,
        // Encrypted, or packed by a method the reader lacks.
        Unreadable,
        // Its data or its records disagree with what it declares.
        Damaged,
        // entry "main.xml"; limit: MainFileNodeCap of the document.
        MainFileNodes,
    };

    static constexpr quint64 kMaxEntryCount = 65536;
    // The largest block file the repository lets one run's storage grow to.
    static constexpr quint64 kMaxEntrySize = Q_UINT64_C(16) << 30;
    static constexpr quint64 kMaxTotalSize = Q_UINT64_C(16) << 30;

    // "main.xml": this much whatever the document holds, this much more for each other entry, and never
    // more than the ceiling.
    static constexpr quint64 kMainFileBaseSize = Q_UINT64_C(16) << 20;
    static constexpr quint64 kMainFileSizePerEntry = Q_UINT64_C(8) << 10;
    static constexpr quint64 kMaxMainFileSize = Q_UINT64_C(128) << 20;
    // The tree the document's open builds from "main.xml", counted as the XML pre-check counts: elements,
    // attributes and text runs. A tree takes 200 to 500 bytes a node.
    static constexpr quint64 kMainFileBaseNodes = 1000000;
    static constexpr quint64 kMainFileNodesPerEntry = 300;
    static constexpr quint64 kMaxMainFileNodes = 4000000;

    // Beyond its first megabyte an entry may inflate to at most this many times what it stores; deflate
    // itself reaches 1032, and only on runs of one repeated pattern.
    static constexpr quint64 kMaxInflationRatio = 1000;
    static constexpr quint64 kInflationAllowance = Q_UINT64_C(1) << 20;

    static inline const QString kMainFileName = QStringLiteral("main.xml");

    // The caps of "main.xml" in an archive of `entryCount` entries, "main.xml" among them.
    static constexpr quint64 MainFileCap(quint64 entryCount)
    {
        return Scaled(kMainFileBaseSize, kMainFileSizePerEntry, kMaxMainFileSize, entryCount);
    }
    static constexpr quint64 MainFileNodeCap(quint64 entryCount)
    {
        return Scaled(kMainFileBaseNodes, kMainFileNodesPerEntry, kMaxMainFileNodes, entryCount);
    }
    // The cap of an entry of that name in an archive of `entryCount` entries.
    static quint64 EntryCap(const QString& name, quint64 entryCount)
    {
        return name == kMainFileName ? MainFileCap(entryCount) : kMaxEntrySize;
    }

    // What the open's XML pre-check holds "main.xml" of such an archive to.
    static ZXmlShape::Limits MainFileShape(quint64 entryCount);

    // Whether `size` bytes stored in `stored` ones are more than any writer of ours makes.
    static constexpr bool InflatesTooFar(quint64 size, quint64 stored)
    {
        return size > kInflationAllowance && (size - kInflationAllowance) / kMaxInflationRatio > stored;
    }

private:
    static constexpr quint64 Scaled(quint64 base, quint64 perEntry, quint64 ceiling, quint64 entryCount)
    {
        const quint64 others = entryCount > 0 ? qMin(entryCount - 1, kMaxEntryCount) : 0;
        return qMin(ceiling, base + perEntry * others);
    }
};
