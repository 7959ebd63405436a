// The exports as the linker resolved them: on Windows through the import
// library libnvorient.dll.a (the header declares them dllimport there), on
// Linux through libnvorient.so. The loader then only fills in the pointers.
#include "library_loader.h"

const char *DefaultLibraryName()
{
#ifdef _WIN32
    return "nvorient.dll (import library)";
#else
    return "libnvorient.so (linked)";
#endif
}

bool LoadNvorient(const char *path, NvorientLibrary *pLib, std::string *pError)
{
    (void)pError;
    pLib->hModule = nullptr;
    pLib->pfnAutoOrient = &AutoOrient;
    pLib->pfnRotateOrientImage = &RotateOrientImage;
    pLib->path = path;
    return true;
}

void UnloadNvorient(NvorientLibrary *pLib) { *pLib = NvorientLibrary(); }
