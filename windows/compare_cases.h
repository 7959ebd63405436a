// The groups of cases of the comparison program. Each group calls the
// library only through the pointers of an NvorientLibrary and writes one
// line per case.
#ifndef NVORIENT_WINDOWS_COMPARE_CASES_H
#define NVORIENT_WINDOWS_COMPARE_CASES_H

#include "case_log.h"
#include "library_loader.h"

// RotateOrientImage over depths, codes and sizes (rotation_cases.cpp).
void RunRotationCases(const NvorientLibrary &lib, CaseLog &log);

// AutoOrient with a small scripted recogniser of this program
// (scripted_cases.cpp).
void RunScriptedCases(const NvorientLibrary &lib, CaseLog &log);

#endif
