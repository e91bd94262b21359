#pragma once
#include "ZDataValueRun.h"

#include <type_traits>

// What lent rows are handed to, run after run in row order: the values and the independent values of the
// same rows (both runs of one count), with the place of the first row in the range. Refers to the callable
// it is made from, which must outlive it; copies nothing.
class ZDataRowRunVisitor
{
public:
    template <typename Visit,
              typename = std::enable_if_t<!std::is_same<std::decay_t<Visit>, ZDataRowRunVisitor>::value>>
    ZDataRowRunVisitor(Visit& visit)
        : mVisit(const_cast<void*>(static_cast<const void*>(&visit))),
          mCall([](void* target, unsigned int offset, const ZDataValueRun& values,
                   const ZDataValueRun& independents)
                { (*static_cast<Visit*>(target))(offset, values, independents); })
    {
    }

    void operator()(unsigned int offset, const ZDataValueRun& values, const ZDataValueRun& independents) const
    {
        mCall(mVisit, offset, values, independents);
    }

private:
    void* mVisit;
    void (*mCall)(void*, unsigned int, const ZDataValueRun&, const ZDataValueRun&);
};
