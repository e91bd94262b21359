#pragma once
#include <QString>
#include <QTextStream>

// A text stream writing into a string it owns.
class ZStringBuilder : public QTextStream
{
public:
    ZStringBuilder() : QTextStream() { setString(&mText); }
    ZStringBuilder(const ZStringBuilder&) = delete;
    ZStringBuilder& operator=(const ZStringBuilder&) = delete;

    QString ToString()
    {
        flush();
        return mText;
    }

private:
    QString mText;
};
