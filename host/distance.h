/* distance.h -- from Tesseract's confidence to nvorient's distance

  See nvorient_tesseract.h for the mapping and host/calibrate.py for the
  figures behind it.
*/
#ifndef NVORIENT_HOST_DISTANCE_H
#define NVORIENT_HOST_DISTANCE_H

#include <cstddef>
#include <cstdint>

namespace nvhost {

struct LineReading;

/* Distance of one symbol of confidence `confidence` (0..100), before the
   count penalty: 8 per point short of 100, at most 100, at least 1. */
int32_t SymbolDistance(float confidence);

/* The factor by which the distances of a reading are raised when it holds
   fewer symbols than the glyphs that fit its image: want / n for
   n < want = 0.8 * along / across, else 1. */
double CountPenalty(int32_t symbols, int32_t along, int32_t across);

/* A Latin letter, digit or ASCII sign (also in its full-width form): in a
   page of East Asian text such symbols are runs of another script (English
   words, numbers, model names, URLs), set sideways in vertical writing, so
   that a wrong turn of a sample often reads them better than the right one
   does, and many of them (0, 8, l, o, s, x, -) read alike upside down. They
   tell little of the page's turn: a reading that holds East Asian symbols
   reports only those (the count penalty still counts every symbol read),
   and one that holds nothing else reports its foreign symbols at
   ForeignDistance, read but no evidence. */
bool IsForeignSymbol(uint32_t codePoint);

/* The byDistance of foreign symbol i of a reading of foreign symbols only:
   at least the distance of a symbol of no confidence. */
uint8_t ForeignDistance(const LineReading &reading, size_t i);

/* The byDistance of symbol i of a reading: 1..254. */
uint8_t ReadingDistance(const LineReading &reading, size_t i);

} // namespace nvhost

#endif
