#pragma once
#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <memory>

// Makes the back end a layer sits on: the platform's own unless a test has installed a factory of its
// own. Each platform defines CreatePlatformBackend for the back ends it has.
template <typename Backend> class BackendFactory
{
public:
    using Factory = std::function<std::unique_ptr<Backend>()>;

    static std::unique_ptr<Backend> Create()
    {
        Factory installed;
        {
            QMutexLocker lock(&Mutex());
            installed = Installed();
        }
        return installed ? installed() : CreatePlatformBackend();
    }
    // An empty factory restores the platform's.
    static void Install(Factory factory)
    {
        QMutexLocker lock(&Mutex());
        Installed() = std::move(factory);
    }

private:
    static std::unique_ptr<Backend> CreatePlatformBackend();
    static QMutex& Mutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static Factory& Installed()
    {
        static Factory factory;
        return factory;
    }
};
