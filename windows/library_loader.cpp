#include "library_loader.h"

#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Function pointers come back from the loader as a generic address; copying
// the bits avoids a cast between unrelated function types.
template <class Fn, class Address>
Fn AsFunction(Address address)
{
    static_assert(sizeof(Fn) == sizeof(Address), "function pointers and symbol addresses differ in size");
    Fn fn;
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

#ifdef _WIN32
std::string LastErrorText(const char *what)
{
    return std::string(what) + " failed, GetLastError " + std::to_string(GetLastError());
}
#endif

// The library that the export names of this program forward to.
const NvorientLibrary *g_pLoaded = nullptr;

} // namespace

// The test support code calls the exports by name (the synthetic pages turn
// themselves with RotateOrientImage). In this program, which is not linked
// against nvorient, those names forward to the library loaded last.
extern "C" int32_t AutoOrient(AutoOrientParams *pParams, uint16_t highThresholds)
{
    return g_pLoaded->pfnAutoOrient(pParams, highThresholds);
}

extern "C" int32_t RotateOrientImage(const RotateOrientParams *pParams)
{
    return g_pLoaded->pfnRotateOrientImage(pParams);
}

#ifdef _WIN32

const char *DefaultLibraryName() { return "nvorient.dll"; }

bool LoadNvorient(const char *path, NvorientLibrary *pLib, std::string *pError)
{
    HMODULE hModule = LoadLibraryA(path);
    if (hModule == nullptr) {
        *pError = LastErrorText("LoadLibrary");
        return false;
    }
    FARPROC pAuto = GetProcAddress(hModule, "AutoOrient");
    FARPROC pRotate = GetProcAddress(hModule, "RotateOrientImage");
    if (pAuto == nullptr || pRotate == nullptr) {
        *pError = LastErrorText("GetProcAddress");
        FreeLibrary(hModule);
        return false;
    }
    char where[MAX_PATH] = {};
    GetModuleFileNameA(hModule, where, MAX_PATH);
    pLib->hModule = hModule;
    pLib->pfnAutoOrient = AsFunction<AutoOrientFn>(pAuto);
    pLib->pfnRotateOrientImage = AsFunction<RotateOrientImageFn>(pRotate);
    pLib->path = where;
    g_pLoaded = pLib;
    return true;
}

void UnloadNvorient(NvorientLibrary *pLib)
{
    if (pLib->hModule != nullptr)
        FreeLibrary(static_cast<HMODULE>(pLib->hModule));
    if (g_pLoaded == pLib)
        g_pLoaded = nullptr;
    *pLib = NvorientLibrary();
}

#else

const char *DefaultLibraryName() { return "libnvorient.so.0"; }

bool LoadNvorient(const char *path, NvorientLibrary *pLib, std::string *pError)
{
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        *pError = std::string("dlopen failed: ") + dlerror();
        return false;
    }
    void *pAuto = dlsym(handle, "AutoOrient");
    void *pRotate = dlsym(handle, "RotateOrientImage");
    if (pAuto == nullptr || pRotate == nullptr) {
        *pError = "dlsym found no AutoOrient or no RotateOrientImage";
        dlclose(handle);
        return false;
    }
    pLib->hModule = handle;
    pLib->pfnAutoOrient = AsFunction<AutoOrientFn>(pAuto);
    pLib->pfnRotateOrientImage = AsFunction<RotateOrientImageFn>(pRotate);
    pLib->path = path;
    g_pLoaded = pLib;
    return true;
}

void UnloadNvorient(NvorientLibrary *pLib)
{
    if (pLib->hModule != nullptr)
        dlclose(pLib->hModule);
    if (g_pLoaded == pLib)
        g_pLoaded = nullptr;
    *pLib = NvorientLibrary();
}

#endif
