// The groups of cases of the comparison program. Each group calls the
// library only through the pointers of an NvorientLibrary and writes one
// line per case.
#ifndef NVORIENT_WINDOWS_COMPARE_CASES_H
#define NVORIENT_WINDOWS_COMPARE_CASES_H

#include "case_log.h"
#include "library_loader.h"

// RotateOrientImage over depths, codes and sizes (rotation_cases.cpp).
void RunRotationCases(const NvorientLibrary &lib, CaseLog &log);

// AutoOrient with the scripted test host of the tests (testhost_cases.cpp).
void RunTestHostCases(const NvorientLibrary &lib, CaseLog &log);

// The same host over text blocks of equal area (testhost_cases.cpp).
void RunEqualAreaCases(const NvorientLibrary &lib, CaseLog &log);

// AutoOrient over synthetic pages read by the glyph recogniser
// (synthetic_cases.cpp).
void RunSyntheticCases(const NvorientLibrary &lib, CaseLog &log);

#endif
