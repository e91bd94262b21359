#pragma once
#include <QString>
#include <QtGlobal>

// The HTML side of the text items' clipboard. The text document's HTML import and layout take far longer
// than the text's length suggests for some shapes (long lists and rows of cells grow faster than their
// count, nested tables twice as fast per level), and a paste runs on the window's thread. So pasted HTML is
// measured first, as the importer will build its elements, and refused beyond what pastes promptly; plain
// text is held to the same length and words.
class ZHtmlClipboard
{
public:
    static constexpr int kMaxLength = 65536;
    static constexpr int kMaxElements = 1000;
    static constexpr int kMaxDepth = 64;
    // The layout breaks an overlong word once per line, going over the rest of it each time.
    static constexpr int kMaxWordLength = 256;

    // The element tree the importer builds from the text. Text, words and elements inside tables count
    // twice for each of them, as the layout sizes a table's contents twice over. Measuring stops once a limit
    // is passed, so an oversized text costs no more than one within the limits.
    struct Shape
    {
        qint64 length = 0;
        int elements = 0;
        int depth = 0;
        // Characters in a row without a place to break the line.
        int longestWord = 0;
    };
    static Shape Measure(const QString& html);

    // Why the HTML is not pasted; a null string when it may be.
    static QString Refusal(const QString& html);
    // Why plain text is not pasted, by the same limits of length and words; a null string when it may be.
    static QString PlainTextRefusal(const QString& text);
};
