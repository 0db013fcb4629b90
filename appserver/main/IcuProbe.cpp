// The embedded Firebird engine and its character-set module each look for
// ICU by trying a long list of library names (5.x, 51 to 6x, 4.x, 3.x ...)
// before the one the system has, and do so again for every module and
// collation that wants it. Each miss is a full search of the library path,
// with the loader's cache mapped and unmapped, and on a virtual machine that
// adds up to seconds of every start. A name that missed once misses again in
// the same process, so the repeats are answered by asking for a path that
// cannot exist: that fails at once, and dlerror() still says why.

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

using TDlopen = void* (*)(const char*, int);

TDlopen icuProbeNextDlopen()
{
    static const TDlopen next = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next;
}

std::mutex& icuProbeLock()
{
    static std::mutex lock;
    return lock;
}

std::set<std::string>& icuProbeMissed()
{
    static std::set<std::string> missed;
    return missed;
}

bool icuProbeIsBareIcuName(const char* file)
{
    return file && std::strncmp(file, "libicu", 6) == 0 && !std::strchr(file, '/');
}

} // namespace

extern "C" void* dlopen(const char* file, int mode)
{
    const TDlopen next = icuProbeNextDlopen();
    if (!icuProbeIsBareIcuName(file))
        return next(file, mode);
    bool missedBefore = false;
    {
        std::lock_guard<std::mutex> guard(icuProbeLock());
        missedBefore = icuProbeMissed().count(file) > 0;
    }
    if (missedBefore)
        return next((std::string("/nonexistent/") + file).c_str(), mode);
    void* handle = next(file, mode);
    if (!handle) {
        std::lock_guard<std::mutex> guard(icuProbeLock());
        icuProbeMissed().insert(file);
    }
    return handle;
}
