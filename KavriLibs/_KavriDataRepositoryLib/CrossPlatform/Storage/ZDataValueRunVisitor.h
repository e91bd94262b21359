#pragma once
#include "ZDataValueRun.h"

#include <type_traits>

// What a lent range is handed to, run after run in row order, with the place of each run's first row in
// the range. Refers to the callable it is made from, which must outlive it; copies nothing.
class ZDataValueRunVisitor
{
public:
    template <typename Visit,
              typename = std::enable_if_t<!std::is_same<std::decay_t<Visit>, ZDataValueRunVisitor>::value>>
    ZDataValueRunVisitor(Visit& visit)
        : mVisit(const_cast<void*>(static_cast<const void*>(&visit))),
          mCall([](void* target, unsigned int offset, const ZDataValueRun& run)
                { (*static_cast<Visit*>(target))(offset, run); })
    {
    }

    void operator()(unsigned int offset, const ZDataValueRun& run) const { mCall(mVisit, offset, run); }

private:
    void* mVisit;
    void (*mCall)(void*, unsigned int, const ZDataValueRun&);
};
