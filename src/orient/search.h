// The orientation search inside the library: the start of a call (the
// call state and the page's content box) and the search driver.
#ifndef NVORIENT_ORIENT_SEARCH_H
#define NVORIENT_ORIENT_SEARCH_H

#include <cstdint>

#include "core/context.h"
#include "orient/observer.h"

// Copies the caller's record into ctx.params. True when the call ends here:
// a host that passes a block array with no blocks has no text to offer.
bool StartCall(OrientContext &ctx, const AutoOrientParams &caller);

// Sets ppPageRows and rcContent from ctx.params.
void InitCallState(OrientContext &ctx);

// Shrinks area from each side until the line reached holds at least minInk
// ink pixels of the page of ctx (lines within the content margin of an edge
// are never examined).
void FindContentBox(const OrientContext &ctx, OrientRect &area, int32_t minInk);

// The search of one call, after the start: returns the status and writes
// the caller's nOrientation, the only place that does.
int32_t RunOrientSearch(OrientContext &ctx, AutoOrientParams *pCaller, uint16_t highThresholds,
                        const OrientObserver *pObserver);

#endif
