#include "ZGUIResources.h"

#include <QtGlobal>

// Outside any namespace, as the resource initialiser's name requires.
static void InitKavriGUIResources()
{
    Q_INIT_RESOURCE(KavriGUIResources);
}

void ZGUIResources::Register()
{
    static const bool registered = (InitKavriGUIResources(), true);
    (void)registered;
}
