#pragma once
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

// The document of a text item. Pasted HTML is outside input: the images and style sheets it names, on
// this machine or elsewhere, are never loaded.
class ZTextItemDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit ZTextItemDocument(QObject* parent = nullptr) : QTextDocument(parent) {}

protected:
    QVariant loadResource(int /*type*/, const QUrl& /*name*/) override { return QVariant(); }
};
