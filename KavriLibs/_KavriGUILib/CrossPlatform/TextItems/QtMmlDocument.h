#pragma once
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <memory>

class MmlDocument;

// An equation as a text item keeps it: the read MathML document behind an object, so that text formats
// can share it.
class QtMmlDocument : public QObject
{
    Q_OBJECT
public:
    explicit QtMmlDocument(QObject* parent = nullptr);
    ~QtMmlDocument() override;

    bool setContent(const QString& text, QString* errorMsg = nullptr, int* errorLine = nullptr,
                    int* errorColumn = nullptr);
    // The MathML text of the equation; a null string when nothing was read.
    QString toString() const;

    const MmlDocument* document() const { return mDocument.get(); }

private:
    std::unique_ptr<MmlDocument> mDocument;
};
