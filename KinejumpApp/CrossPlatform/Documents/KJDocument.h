#pragma once
#include "ZAppDocument.h"

// The activity as "main.xml": the header, then each subsystem's element in a fixed order. Opening hands
// the elements back to their subsystems and has the hardware manager look for devices again.
class KJDocument : public ZAppDocument
{
    Q_OBJECT
public:
    explicit KJDocument(const QString& name);
    ~KJDocument() override;

    // False when "main.xml" could not be written completely.
    bool Save(QDomDocument& doc) override;
    // False, with the subsystems untouched, when "main.xml" is missing, unreadable, not well-formed or
    // not an activity.
    bool Open(QDomDocument& doc) override;
    void WriteHeader(QDomElement& header) override;
    void ReadHeader(QDomElement& header) override;

    static const QString sRootElementName;
};
