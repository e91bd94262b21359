#pragma once
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

// A signal of an object whose class only the running program knows (a dialog's declarative panel, a
// host handed over as a plain object), for the connect that takes meta-methods. A missing signal gives
// an invalid method, which connect refuses with a warning.
struct KJRuntimeSignal
{
    static QMetaMethod Of(const QObject* object, const char* signature)
    {
        const QMetaObject* meta = object->metaObject();
        return meta->method(meta->indexOfSignal(signature));
    }
};
