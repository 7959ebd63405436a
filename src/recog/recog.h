// Recognition and scoring: the host recogniser interface and the four-way
// test of one sample with its score. The rules that judge the scores and
// the votes are in recog/rules.h.
#ifndef NVORIENT_RECOG_RECOG_H
#define NVORIENT_RECOG_RECOG_H

#include <cstddef>
#include <cstdint>

#include "core/context.h"
#include "image/dib.h"
#include "image/record_array.h"
#include "nvorient.h"
#include "recog/rules.h"

// One result that the host reported through the sink. 36 bytes.
struct RecogResult {
    uint16_t wCode;        //  0: the sink's first argument
    uint8_t reserved[2];   //  2
    uint8_t auxInfo[16];   //  4: copy of the sink's second argument
    uint8_t candidate[16]; // 20: copy of the sink's third (RecogCandidate)
};
static_assert(sizeof(RecogResult) == 36, "RecogResult");
static_assert(offsetof(RecogResult, auxInfo) == 4, "RecogResult.auxInfo");
static_assert(offsetof(RecogResult, candidate) == 20, "RecogResult.candidate");

// Holds the two host callbacks and the results of the reading in progress.
class RecogContext {
public:
    RecognizeProc m_pfnRecognize;
    BlockImageProc m_pfnBlockImage;
    CRecordArray<RecogResult> m_results;

    RecogContext();

    void SetCallbacks(RecognizeProc recognize, BlockImageProc blockImage);
    // Hands the sample to the host recogniser: 2 when there is none,
    // otherwise the recogniser's result.
    int32_t RecognizeSample(COrtImage &sample);
    // One phase of the block-image exchange: 2 when the host has no
    // block-image function, otherwise its result.
    int32_t RequestBlockImage(PageLayout *layout, int32_t nBlockIndex, int32_t nItemIndex, RecogRequest *blockImage,
                              uint8_t byPhase);
};

// Reads the set rectangle of rects (cut from the page of ctx) in the four
// turns and writes the scores: 0 done (also when no rectangle is set), 2 or 4 out of memory.
int32_t TestSample(const OrientContext &ctx, SamplePair rects, OrientVote &vote, RecogContext &context, COrtImage &sample, uint8_t skipCrop);

// Mean distance of the results in the context; 255 for no usable result.
double ScoreResults(const RecogContext &context);

#endif
