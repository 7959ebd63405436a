// The orientation search. Until the sampling passes are in place, the
// search sets up the call and reports that no sample was found.
#include "orient/context.h"

int32_t RunOrientSearch(AutoOrientParams *pCaller, uint16_t highThresholds)
{
    (void)highThresholds;
    InitCallState();
    pCaller->nOrientation = 0;
    return 1;
}
