/*
 * Measures pasted HTML without building a document, and words the reason when a paste is refused.
 * Refusal first checks the raw length, then has Measure walk the markup once: text runs go to
 * Text, tags to Tag, and Open and Close keep a stack of open element names from which depth,
 * element count and table weight follow. The walk ends at the end of the text or at the first
 * limit passed, so a Shape from an oversized text holds partial figures. PlainTextRefusal needs no
 * tree and applies the length and word limits to the text directly.
 */
#include "ZHtmlClipboard.h"

#include <QLatin1String>
#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
const QLatin1String kHtmlTableTag("table");
const QLatin1String kHtmlRowTag("tr");
// Past this many tables around it one element alone is over the limit.
constexpr int kHtmlMaxTableShift = 16;

// Follows how the importer places each element in its tree (the parent it takes, the elements it closes
// or inserts for sloppy markup), keeping only the names of the open elements.
class HtmlTreeMeasure
{
public:
    // Keeps bare pointers into the string, so the string must outlive the measure and stay
    // unchanged meanwhile.
    explicit HtmlTreeMeasure(const QString& html)
        : mEnd(html.constData() + html.size()), mAt(html.constData())
    {
    }

    // Alternates between the text up to the next '<' and the tag that starts there. Tag has to
    // move mAt past at least the '<', or the loop would not end. The limits are looked at once per
    // round, so the figures can overshoot them by one text run and one tag.
    ZHtmlClipboard::Shape Run()
    {
        while (!OverLimit() && mAt != mEnd)
        {
            const QChar* tag = std::find(mAt, mEnd, QLatin1Char('<'));
            Text(mAt, tag);
            if (tag == mEnd)
                break;
            Tag(tag + 1);
            // The characters of a tag count once, however many tables are open, unlike text, which
            // Text weighs.
            mShape.length += mAt - tag;
        }
        return mShape;
    }

private:
    bool OverLimit() const
    {
        return mShape.length > ZHtmlClipboard::kMaxLength || mShape.elements > ZHtmlClipboard::kMaxElements ||
               mShape.depth > ZHtmlClipboard::kMaxDepth ||
               mShape.longestWord > ZHtmlClipboard::kMaxWordLength;
    }

    void Text(const QChar* from, const QChar* to)
    {
        mShape.length += qint64(to - from) * Weight();
        if (from == to)
            return;
        // Style sheets and scripts are read, not laid out.
        if (!mOpen.empty() &&
            (mOpen.back() == QLatin1String("style") || mOpen.back() == QLatin1String("script") ||
             mOpen.back() == QLatin1String("title")))
            return;
        // Line breaks fall where the layout puts them; the ends of the text are none, as an inline element
        // between two pieces of text does not part them.
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, from, int(to - from));
        int previous = 0;
        for (int next = breaks.toNextBoundary(); next > 0; next = breaks.toNextBoundary())
        {
            // The first piece carries on the word left by earlier text, later pieces start anew.
            // With ab, a bold tag and then cd, the word grows from 2 to 4, since an inline tag
            // does not reset mWord.
            mWord = (previous == 0 ? mWord : 0) + next - previous;
            const qint64 counted = qint64(mWord) * Weight();
            mShape.longestWord = int(std::min<qint64>(std::max<qint64>(mShape.longestWord, counted),
                                                      std::numeric_limits<int>::max()));
            previous = next;
        }
    }

    const QChar* SkipSpace(const QChar* at) const
    {
        while (at != mEnd && at->isSpace())
            ++at;
        return at;
    }

    // The end of a name or attribute word, a quoted one included.
    const QChar* WordEnd(const QChar* at) const
    {
        if (at != mEnd && (*at == QLatin1Char('"') || *at == QLatin1Char('\'')))
        {
            at = std::find(at + 1, mEnd, *at);
            return at == mEnd ? mEnd : at + 1;
        }
        // A lone slash is part of the word, so an unquoted path such as a/b stays whole; a slash
        // directly before '>' ends it, which lets br/> yield the name br.
        while (at != mEnd && *at != QLatin1Char('>') && *at != QLatin1Char('<') && *at != QLatin1Char('=') &&
               !at->isSpace() && !(*at == QLatin1Char('/') && at + 1 != mEnd && at[1] == QLatin1Char('>')))
            ++at;
        return at;
    }

    QString Name(const QChar* at, const QChar*& end) const
    {
        end = WordEnd(at);
        return QString(at, int(end - at)).toLower();
    }

    // Just past the next `c` (the end of the text without one).
    const QChar* After(const QChar* at, QLatin1Char c) const
    {
        at = std::find(at, mEnd, c);
        return at == mEnd ? mEnd : at + 1;
    }

    // Reads the tag whose '<' lies just before `at`, and leaves mAt behind it. Comments and
    // declarations add no element; an end tag closes, a start tag opens. The running word is ended
    // before the stack changes, and text that follows is weighed with the new stack.
    void Tag(const QChar* at)
    {
        at = SkipSpace(at);
        if (at == mEnd)
        {
            mAt = mEnd;
            return;
        }
        if (*at == QLatin1Char('!'))
        {
            static const QString comment = QStringLiteral("!--");
            static const QString commentEnd = QStringLiteral("-->");
            if (mEnd - at >= 3 && std::equal(comment.cbegin(), comment.cend(), at))
            {
                at = std::search(at + 3, mEnd, commentEnd.cbegin(), commentEnd.cend());
                mAt = at == mEnd ? mEnd : at + 3;
            }
            else
            {
                mAt = After(at, QLatin1Char('>'));
            }
            return;
        }
        if (*at == QLatin1Char('/'))
        {
            const QChar* end = nullptr;
            const QString name = Name(at + 1, end);
            EndWordAt(name);
            Close(name);
            mAt = After(end, QLatin1Char('>'));
            return;
        }
        const QChar* end = nullptr;
        const QString name = Name(at, end);
        bool closed = false;
        mAt = Attributes(end, closed);
        if (!name.isEmpty())
        {
            EndWordAt(name);
            Open(name, closed);
        }
    }

    // Past the attributes and the tag's '>'; a '/' after the attributes closes the element at once.
    const QChar* Attributes(const QChar* at, bool& closed) const
    {
        for (;;)
        {
            at = SkipSpace(at);
            if (at == mEnd || *at == QLatin1Char('>') || *at == QLatin1Char('/'))
                break;
            const QChar* keyEnd = WordEnd(at);
            if (keyEnd == at)
                break;
            at = SkipSpace(keyEnd);
            // Reading the value as a word steps over a quoted '>', which would otherwise end the
            // tag too early.
            if (at != mEnd && *at == QLatin1Char('='))
                at = WordEnd(SkipSpace(at + 1));
        }
        for (; at != mEnd && *at != QLatin1Char('>'); ++at)
        {
            if (*at == QLatin1Char('/'))
                closed = true;
        }
        return at == mEnd ? mEnd : at + 1;
    }

    // Searches from the innermost open element outwards, so among several names the deepest match
    // wins; -1 means that none is open.
    int Nearest(std::initializer_list<QLatin1String> names) const
    {
        for (int i = int(mOpen.size()) - 1; i >= 0; --i)
        {
            for (const QLatin1String& name : names)
            {
                if (mOpen[std::size_t(i)] == name)
                    return i;
            }
        }
        return -1;
    }

    // How often the layout goes over what is added here: twice for each table around it.
    int Weight() const { return 1 << std::min(mTables, kHtmlMaxTableShift); }

    // Weighs the element by the tables already open, so callers count before they push: inside two
    // open tables an element adds 4, and a table itself is weighed by its surroundings only.
    void Count() { mShape.elements += Weight(); }

    void Push(const QString& name)
    {
        mOpen.push_back(name);
        // Each push of a table is matched by a decrement in CloseFrom, so mTables equals the
        // number of tables in mOpen.
        if (name == kHtmlTableTag)
            ++mTables;
        mShape.depth = std::max(mShape.depth, int(mOpen.size()));
    }

    // Closes every element from `index` up.
    void CloseFrom(std::size_t index)
    {
        for (std::size_t i = index; i < mOpen.size(); ++i)
        {
            if (mOpen[i] == kHtmlTableTag)
                --mTables;
        }
        mOpen.resize(std::min(index, mOpen.size()));
    }

    // The element at `index` becomes the parent (the root for -1): everything above it closes.
    void CloseAbove(int index) { CloseFrom(std::size_t(index + 1)); }

    void Close(const QString& name)
    {
        if (name.isEmpty())
            return;
        // The innermost element of that name closes together with all that was opened inside it;
        // an end tag that matches nothing open is ignored.
        const auto open = std::find(mOpen.rbegin(), mOpen.rend(), name);
        if (open != mOpen.rend())
            CloseFrom(std::size_t(std::distance(mOpen.begin(), std::next(open).base())));
    }

    // Finds the parent for a start tag, closing or inserting elements on the way, then counts the
    // new element. Each branch leaves the parent on top of mOpen, because Push simply adds to the
    // end.
    void Open(const QString& name, bool closed)
    {
        if (name == QLatin1String("td") || name == QLatin1String("th"))
        {
            const int row = Nearest({kHtmlRowTag});
            if (row >= 0)
            {
                CloseAbove(row);
            }
            else
            {
                // A cell outside any row gets a table and a row of its own.
                Count();
                // With nothing else open, the table adds 1, the row 2 and the cell 2, so one start
                // tag yields 5 elements and a depth of 3.
                Push(kHtmlTableTag);
                Count();
                Push(kHtmlRowTag);
            }
        }
        else if (name == kHtmlRowTag)
        {
            if (Nearest({kHtmlTableTag}) >= 0)
            {
                CloseAbove(Nearest(
                    {kHtmlTableTag, QLatin1String("thead"), QLatin1String("tbody"), QLatin1String("tfoot")}));
            }
            else
            {
                Count();
                Push(kHtmlTableTag);
            }
        }
        else if (name == QLatin1String("thead") || name == QLatin1String("tbody") ||
                 name == QLatin1String("tfoot") || name == QLatin1String("caption"))
        {
            CloseAbove(Nearest({kHtmlTableTag}));
        }
        else if (name == QLatin1String("dd"))
        {
            // A dd sits inside the dt before it when that is still open, else in the dl, so a
            // second dd closes the first; outside both it goes to the root.
            CloseAbove(Nearest({QLatin1String("dt"), QLatin1String("dl")}));
        }
        else if (name == QLatin1String("dt"))
        {
            CloseAbove(Nearest({QLatin1String("dl")}));
        }
        else if (name == QLatin1String("body"))
        {
            CloseFrom(0);
        }
        else if (name == QLatin1String("p"))
        {
            // A paragraph ends the paragraph it would sit in, with the inline elements open inside it.
            const auto block = std::find_if(mOpen.rbegin(), mOpen.rend(), IsBlock);
            if (block != mOpen.rend() && *block == name)
                CloseFrom(std::size_t(std::distance(mOpen.begin(), std::next(block).base())));
        }
        else if (name == QLatin1String("li") && !mOpen.empty() && mOpen.back() == name)
        {
            // Only an li directly on top closes; one inside a nested ul has the ul on top and goes
            // a level deeper.
            CloseFrom(mOpen.size() - 1);
        }
        Count();
        if (!closed && !IsChildless(name))
            Push(name);
    }

    // Inline elements leave a word running on; a line or block of its own ends it.
    void EndWordAt(const QString& name)
    {
        if (IsBlock(name) || name == QLatin1String("br") || name == QLatin1String("li") ||
            name == kHtmlTableTag)
            mWord = 0;
    }

    static bool IsChildless(const QString& name)
    {
        return name == QLatin1String("br") || name == QLatin1String("img") || name == QLatin1String("hr") ||
               name == QLatin1String("meta");
    }

    static bool IsBlock(const QString& name)
    {
        static const QSet<QString> blocks{
            QStringLiteral("address"), QStringLiteral("blockquote"), QStringLiteral("body"),
            QStringLiteral("caption"), QStringLiteral("center"),     QStringLiteral("dd"),
            QStringLiteral("div"),     QStringLiteral("dl"),         QStringLiteral("dt"),
            QStringLiteral("h1"),      QStringLiteral("h2"),         QStringLiteral("h3"),
            QStringLiteral("h4"),      QStringLiteral("h5"),         QStringLiteral("h6"),
            QStringLiteral("hr"),      QStringLiteral("ol"),         QStringLiteral("p"),
            QStringLiteral("pre"),     QStringLiteral("qt"),         QStringLiteral("tbody"),
            QStringLiteral("td"),      QStringLiteral("tfoot"),      QStringLiteral("th"),
            QStringLiteral("thead"),   QStringLiteral("tr"),         QStringLiteral("ul")};
        return blocks.contains(name);
    }

    const QChar* const mEnd;
    // Start of what has not been read yet; after construction Tag alone moves it.
    const QChar* mAt;
    std::vector<QString> mOpen;
    int mTables = 0;
    // Length of the word still running at the end of the last text, unweighted.
    int mWord = 0;
    ZHtmlClipboard::Shape mShape;
};
} // namespace

ZHtmlClipboard::Shape ZHtmlClipboard::Measure(const QString& html)
{
    return HtmlTreeMeasure(html).Run();
}

// The raw size is checked before measuring. Since measuring stops early, the later messages say
// "more than" the limit instead of giving the figure found. Callers test for a null string, so
// every refusal has to return non-null text.
QString ZHtmlClipboard::Refusal(const QString& html)
{
    if (html.size() > kMaxLength)
        return QStringLiteral("The pasted HTML is too long: %1 characters, at most %2 are pasted")
            .arg(html.size())
            .arg(kMaxLength);
    const Shape shape = Measure(html);
    if (shape.length > kMaxLength)
        return QStringLiteral("The pasted HTML is too long: more than %1 characters, counting text in tables "
                              "twice for each level")
            .arg(kMaxLength);
    if (shape.elements > kMaxElements)
        return QStringLiteral(
                   "The pasted HTML has too many elements: more than %1, counting elements in tables "
                   "twice for each level")
            .arg(kMaxElements);
    if (shape.depth > kMaxDepth)
        return QStringLiteral("The pasted HTML is nested too deeply: more than %1 levels").arg(kMaxDepth);
    if (shape.longestWord > kMaxWordLength)
        return QStringLiteral(
                   "The pasted HTML has a word longer than %1 characters, counting words in tables "
                   "four times for each level")
            .arg(kMaxWordLength);
    return QString();
}

QString ZHtmlClipboard::PlainTextRefusal(const QString& text)
{
    if (text.size() > kMaxLength)
        return QStringLiteral("The pasted text is too long: %1 characters, at most %2 are pasted")
            .arg(text.size())
            .arg(kMaxLength);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int previous = 0;
    for (int next = breaks.toNextBoundary(); next > 0; next = breaks.toNextBoundary())
    {
        // The boundary at the end of the text is reported too, so the last piece is checked as
        // well. A piece includes the spaces that end it; 256 characters pass and 257 do not.
        if (next - previous > kMaxWordLength)
            return QStringLiteral("The pasted text has a word longer than %1 characters").arg(kMaxWordLength);
        previous = next;
    }
    return QString();
}
