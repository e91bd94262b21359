#pragma once

// Writes a debug dump of a memory block, 16 bytes per line: "%04x: " offset, hex bytes, printable text.
void qHexDump(const void* data, int length);
