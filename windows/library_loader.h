// Finding nvorient's two exports. library_loader.cpp loads the library at
// run time, with LoadLibrary and GetProcAddress on Windows and dlopen and
// dlsym elsewhere; linked_library.cpp takes the addresses that the linker
// resolved (through the import library libnvorient.dll.a on Windows). The
// comparison program reaches the library only through these pointers, so
// every build of it runs the very same code above this layer. In the
// run-time variant, the export names AutoOrient and RotateOrientImage are
// functions of the program that forward to the library loaded last.
#ifndef NVORIENT_WINDOWS_LIBRARY_LOADER_H
#define NVORIENT_WINDOWS_LIBRARY_LOADER_H

#include <string>

#include "nvorient.h"

using AutoOrientFn = int32_t (*)(AutoOrientParams *, uint16_t);
using RotateOrientImageFn = int32_t (*)(const RotateOrientParams *);

struct NvorientLibrary {
    void *hModule = nullptr; // HMODULE or dlopen handle; null when linked
    AutoOrientFn pfnAutoOrient = nullptr;
    RotateOrientImageFn pfnRotateOrientImage = nullptr;
    std::string path;        // where the library was found
};

// The library's file name on this platform, as a host would pass it.
const char *DefaultLibraryName();

// Loads the library at path (the linked variant ignores it) and looks up
// both exports. On failure returns false with a message in *pError.
bool LoadNvorient(const char *path, NvorientLibrary *pLib, std::string *pError);

// Unloads what LoadNvorient loaded.
void UnloadNvorient(NvorientLibrary *pLib);

#endif
