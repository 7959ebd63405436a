// AutoOrient, the first export: each call makes its own call state on its
// stack and hands it to the search, so calls on different threads share
// nothing.
#include "nvorient.h"
#include "orient/observer.h"
#include "orient/search.h"

int32_t AutoOrientObserved(AutoOrientParams *pParams, uint16_t highThresholds, const OrientObserver *pObserver)
{
    // Without a record there is nothing to read and nowhere to answer.
    if (pParams == nullptr)
        return NVORIENT_STATUS_UNUSABLE;
    OrientContext ctx = {};
    return RunOrientSearch(ctx, pParams, highThresholds, pObserver);
}

extern "C" NVORIENT_API int32_t AutoOrient(AutoOrientParams *pParams, uint16_t highThresholds)
{
    return AutoOrientObserved(pParams, highThresholds, nullptr);
}
