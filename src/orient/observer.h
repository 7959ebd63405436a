// The internal interface of the orientation search for tools built on the
// static core (the nvorient command): AutoOrient with an observer that the
// search calls as it goes, so that a tool can show what the library did
// (each sample's rectangle, its four scores, whether it became a vote, and
// which rule decided) without repeating any rule. Not exported from the
// shared library.
#ifndef NVORIENT_ORIENT_OBSERVER_H
#define NVORIENT_ORIENT_OBSERVER_H

#include <cstdint>

#include "nvorient.h"
#include "recog/rules.h"

// One four-way test that the search judged.
struct SampleTestReport {
    bool bLayoutItem;     // a host-drawn layout item (fallback pass); else a sample of the page
    int32_t nPass;        // the sampling pass (from 0); -1 for a layout item
    int32_t nLayoutBlock; // layout item: its block and item index; else -1
    int32_t nLayoutItem;
    OrientRect rcSample;  // page pixels; a layout item: its bitmap, (0, 0, w - 1, h - 1)
    bool bVertical;       // the sample holds vertical text
    double dScore[4];     // dScore[i]: the sample turned i quarter turns clockwise
    bool bAccepted;       // it became a vote
};

// How the call ended.
struct DecisionReport {
    int32_t nStatus;      // what AutoOrient returns
    int32_t nOrientation; // what it writes into the caller's nOrientation
    VoteRule rule;        // the rule that gave nOrientation; kNone: none did
    int32_t nVotes;
};

// Both functions are optional (null). They run on the calling thread,
// synchronously, between the host's callbacks; they must not call
// AutoOrient.
struct OrientObserver {
    void *pUser;
    void (*pfnSampleTested)(void *pUser, const SampleTestReport &report);
    void (*pfnDecided)(void *pUser, const DecisionReport &report);
};

// AutoOrient, with pObserver (may be null) told about every judged test and
// about the end of the call. The same answers and callbacks as AutoOrient.
int32_t AutoOrientObserved(AutoOrientParams *pParams, uint16_t highThresholds, const OrientObserver *pObserver);

#endif
