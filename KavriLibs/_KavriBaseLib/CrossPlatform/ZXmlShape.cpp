#include "ZXmlShape.h"

#include <QStringView>
#include <QTextCodec>

#include <algorithm>
#include <cstring>

namespace
{
bool IsXmlSpace(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r';
}

// Ends a name in a tag: what no name may hold.
bool EndsTagName(QChar c)
{
    const ushort u = c.unicode();
    return IsXmlSpace(c) || u == '>' || u == '/' || u == '<' || u == '=' || u == '"' || u == '\'';
}

class XmlShapeScan
{
public:
    XmlShapeScan(const QString& text, const ZXmlShape::Limits& limits)
        : mBegin(text.constData()), mEnd(mBegin + text.size()), mAt(mBegin), mLimits(limits)
    {
    }

    ZXmlShape::Refusal Run()
    {
        if (!DeclaresEntityValues())
        {
            while (mProblem.isNull() && mAt != mEnd)
            {
                Content();
                if (mAt != mEnd && mProblem.isNull())
                    Markup();
            }
        }
        ZXmlShape::Refusal refusal;
        if (mProblem.isNull())
            return refusal;
        refusal.problem = mProblem;
        refusal.exceeded = mExceeded;
        refusal.line = 1 + int(std::count(mBegin, mAt, QLatin1Char('\n')));
        const QChar* lineStart = mAt;
        while (lineStart != mBegin && lineStart[-1] != QLatin1Char('\n'))
            --lineStart;
        refusal.column = int(mAt - lineStart);
        return refusal;
    }

private:
    bool StartsWith(const QChar* at, const char* word) const
    {
        for (; *word != '\0'; ++word, ++at)
        {
            if (at == mEnd || at->unicode() != ushort(uchar(*word)))
                return false;
        }
        return true;
    }

    // Just past the next `terminator` from `at`, or the end of the text.
    const QChar* After(const QChar* at, const char* terminator) const
    {
        const std::size_t length = std::strlen(terminator);
        const QChar* found = std::search(at, mEnd, terminator, terminator + length,
                                         [](QChar c, char t) { return c.unicode() == ushort(uchar(t)); });
        return found == mEnd ? mEnd : found + length;
    }

    const QChar* SkipSpace(const QChar* at) const
    {
        while (at != mEnd && IsXmlSpace(*at))
            ++at;
        return at;
    }

    // The word at `at` in any case, else null; the end of it when it is there.
    const QChar* Word(const QChar* at, const char* word) const
    {
        for (; *word != '\0'; ++word, ++at)
        {
            if (at == mEnd || at->toLower().unicode() != ushort(uchar(*word)))
                return nullptr;
        }
        return at;
    }

    // "<!", blanks, "ENTITY" in any case, an optional "%" and a name, then anything but an external
    // identifier: an entity with a value of its own, which the reader expands at every reference and which
    // may declare further entities. Looked for anywhere, so that no way of reading a document type can hide
    // one. An external entity is never fetched and stays.
    bool DeclaresEntityValues()
    {
        for (const QChar* at = mBegin; (at = std::find(at, mEnd, QLatin1Char('<'))) != mEnd; ++at)
        {
            if (at + 1 == mEnd || at[1] != QLatin1Char('!'))
                continue;
            const QChar* next = Word(SkipSpace(at + 2), "entity");
            if (next == nullptr)
                continue;
            next = SkipSpace(next);
            if (next != mEnd && *next == QLatin1Char('%'))
                next = SkipSpace(next + 1);
            next = SkipSpace(std::find_if(next, mEnd, EndsTagName));
            if (Word(next, "system") != nullptr || Word(next, "public") != nullptr)
                continue;
            mAt = at + 2;
            mProblem = QStringLiteral("an entity declared with a value, which the program does not read");
            mExceeded = ZXmlShape::Exceeded::Entity;
            return true;
        }
        return false;
    }

    bool AddNodes(qint64 count)
    {
        mNodes += count;
        if (mNodes <= mLimits.maxNodes)
            return true;
        mProblem = QStringLiteral("more than %1 elements, attributes and other nodes").arg(mLimits.maxNodes);
        mExceeded = ZXmlShape::Exceeded::Nodes;
        return false;
    }

    // Text up to the next markup. The tree keeps a reference to an entity that is neither a character nor one
    // of the five predefined ones as a node of its own, between the text before it and the text after it,
    // and leaves out text of blanks only.
    void Content()
    {
        bool text = false;
        while (mAt != mEnd && *mAt != QLatin1Char('<'))
        {
            if (*mAt == QLatin1Char('&'))
            {
                const QChar* name = mAt + 1;
                const QChar* end = std::find_if(
                    name, mEnd,
                    [](QChar c) { return c == QLatin1Char(';') || EndsTagName(c) || c == QLatin1Char('&'); });
                const QStringView reference(name, end - name);
                mAt = end;
                if (reference.startsWith(QLatin1Char('#')) || reference == QLatin1String("lt") ||
                    reference == QLatin1String("gt") || reference == QLatin1String("amp") ||
                    reference == QLatin1String("apos") || reference == QLatin1String("quot"))
                {
                    text = true;
                    continue;
                }
                if (!AddNodes(text ? 2 : 1))
                    return;
                text = false;
                if (mAt != mEnd && *mAt == QLatin1Char(';'))
                    ++mAt;
                continue;
            }
            text = text || !IsXmlSpace(*mAt);
            ++mAt;
        }
        if (text)
            AddNodes(1);
    }

    void Markup()
    {
        const QChar* at = mAt + 1;
        if (StartsWith(at, "?"))
            mAt = After(at + 1, "?>");
        else if (StartsWith(at, "!--"))
            mAt = After(at + 3, "-->");
        else if (StartsWith(at, "![CDATA["))
            mAt = After(at + 8, "]]>");
        else if (StartsWith(at, "!"))
        {
            Declaration(at + 1);
            return;
        }
        else if (StartsWith(at, "/"))
        {
            mAt = After(at + 1, ">");
            // End tags that close nothing give no room to nest deeper later.
            mDepth = std::max(mDepth - 1, 0);
            return;
        }
        else
        {
            StartTag(at);
            return;
        }
        AddNodes(1);
    }

    // A document type with its internal subset: quoted literals, and comments and processing instructions
    // inside the subset, may hold any of the characters that end it. The tree keeps the subset's comments
    // and processing instructions as nodes of the document.
    void Declaration(const QChar* at)
    {
        bool subset = false;
        while (at != mEnd)
        {
            const QChar c = *at;
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            {
                at = std::find(at + 1, mEnd, c);
                at = at == mEnd ? mEnd : at + 1;
                continue;
            }
            if (subset && (StartsWith(at, "<!--") || StartsWith(at, "<?")))
            {
                at = at[1] == QLatin1Char('?') ? After(at + 2, "?>") : After(at + 4, "-->");
                mAt = at;
                if (!AddNodes(1))
                    return;
                continue;
            }
            ++at;
            if (c == QLatin1Char('['))
                subset = true;
            else if (c == QLatin1Char(']'))
                subset = false;
            else if (c == QLatin1Char('>') && !subset)
                break;
        }
        mAt = at;
    }

    void StartTag(const QChar* at)
    {
        at = std::find_if(at, mEnd, EndsTagName);
        if (!AddNodes(1))
        {
            mAt = at;
            return;
        }
        int attributes = 0;
        for (;;)
        {
            at = SkipSpace(at);
            if (at == mEnd || *at == QLatin1Char('<'))
                break;
            if (*at == QLatin1Char('>'))
            {
                ++at;
                break;
            }
            if (StartsWith(at, "/>"))
            {
                mAt = at + 2;
                Open(false);
                return;
            }
            const QChar* name = at;
            at = std::find_if(at, mEnd, EndsTagName);
            if (at == name)
            {
                // A character no reader takes here; past it the text is not built anyway.
                ++at;
                continue;
            }
            at = SkipSpace(at);
            if (at != mEnd && *at == QLatin1Char('='))
            {
                at = SkipSpace(at + 1);
                if (at != mEnd && (*at == QLatin1Char('"') || *at == QLatin1Char('\'')))
                {
                    at = std::find(at + 1, mEnd, *at);
                    at = at == mEnd ? mEnd : at + 1;
                }
            }
            mAt = at;
            if (++attributes > mLimits.maxAttributes)
            {
                mProblem =
                    QStringLiteral("an element with more than %1 attributes").arg(mLimits.maxAttributes);
                mExceeded = ZXmlShape::Exceeded::Attributes;
                return;
            }
            if (!AddNodes(1))
                return;
        }
        mAt = at;
        Open(true);
    }

    // An element one level below the open ones; an empty one leaves them as they were.
    void Open(bool keptOpen)
    {
        if (mDepth + 1 > mLimits.maxDepth)
        {
            mProblem = QStringLiteral("elements nested deeper than %1 levels").arg(mLimits.maxDepth);
            mExceeded = ZXmlShape::Exceeded::Depth;
        }
        else if (keptOpen)
            ++mDepth;
    }

    const QChar* const mBegin;
    const QChar* const mEnd;
    const QChar* mAt;
    const ZXmlShape::Limits mLimits;
    int mDepth = 0;
    qint64 mNodes = 0;
    QString mProblem;
    ZXmlShape::Exceeded mExceeded = ZXmlShape::Exceeded::None;
};
} // namespace

ZXmlShape::Refusal ZXmlShape::Check(const QString& text, const Limits& limits)
{
    return XmlShapeScan(text, limits).Run();
}

QString ZXmlShape::Decode(const QByteArray& bytes)
{
    const auto at = [&bytes](int i) { return i < bytes.size() ? uchar(bytes[i]) : 0x100; };
    int mib = 106;
    if ((at(0) == 0 && at(1) == 0 && at(2) == 0xfe && at(3) == 0xff) ||
        (at(0) == 0xff && at(1) == 0xfe && at(2) == 0 && at(3) == 0))
        mib = 1017;
    else if (at(0) == 0x3c && at(1) == 0 && at(2) == 0 && at(3) == 0)
        mib = 1019;
    else if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == 0x3c)
        mib = 1018;
    else if ((at(0) == 0xfe && at(1) == 0xff) || (at(0) == 0xff && at(1) == 0xfe))
        mib = 1015;
    else if (at(0) == 0x3c && at(1) == 0)
        mib = 1014;
    else if (at(0) == 0 && at(1) == 0x3c)
        mib = 1013;
    QTextCodec* codec = QTextCodec::codecForMib(mib);
    if (codec == nullptr)
        return QString::fromUtf8(bytes);
    QString text = codec->toUnicode(bytes);
    // The declaration, if any, ends at the first '>'.
    if (!text.startsWith(QLatin1String("<?xml")))
        return text;
    const int end = text.indexOf(QLatin1Char('>'));
    const int name = end < 0 ? -1 : text.indexOf(QLatin1String("encoding"));
    if (name < 0 || name >= end)
        return text;
    int open = name;
    while (open < end && text[open] != QLatin1Char('"') && text[open] != QLatin1Char('\''))
        ++open;
    int close = open + 1;
    while (close < end && text[close] != QLatin1Char('"') && text[close] != QLatin1Char('\''))
        ++close;
    if (open >= end)
        return text;
    QTextCodec* declared = QTextCodec::codecForName(text.mid(open + 1, close - open - 1).toLatin1());
    if (declared == nullptr || declared->mibEnum() == mib)
        return text;
    text.clear();
    return declared->toUnicode(bytes);
}
