#include "LibZip.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace Zip
{

namespace
{

struct TLoaded {
    TLibZip Functions;
    bool Loaded = false;
    std::string Why;
};

TLoaded& Load()
{
    static TLoaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        // Kept for the whole run: the library is never unloaded.
        void* library = dlopen(TALLOWIN_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* error = dlerror();
            loaded.Why = error ? error : "cannot load " TALLOWIN_LIBZIP_SONAME;
        } else {
#define TALLOWIN_LIBZIP_FIND(name)                                                                           \
    loaded.Functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                      \
    if (!loaded.Functions.name && loaded.Why.empty())                                                        \
        loaded.Why = TALLOWIN_LIBZIP_SONAME " has no " #name;
            TALLOWIN_LIBZIP_FUNCTIONS(TALLOWIN_LIBZIP_FIND)
#undef TALLOWIN_LIBZIP_FIND
        }
        loaded.Loaded = loaded.Why.empty();
        // Nothing of the archives works without it: say why once, where a person running the
        // program from a terminal sees it.
        if (!loaded.Loaded)
            std::fprintf(stderr, "No project archive can be read or written: %s\n", loaded.Why.c_str());
    });
    return loaded;
}

} // namespace

bool LibZipLoaded(std::string* why)
{
    const TLoaded& loaded = Load();
    if (why)
        *why = loaded.Why;
    return loaded.Loaded;
}

const TLibZip& LibZip()
{
    return Load().Functions;
}

} // namespace Zip
