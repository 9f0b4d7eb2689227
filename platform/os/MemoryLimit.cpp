/*
 * Takes the smallest of the machine's physical memory and the soft address-space and data-size
 * limits, and asks glibc to hand trimmed heap memory back.
 */
#include "MemoryLimit.h"

#include <initializer_list>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

int64_t MemoryLimit()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    int64_t limit = pages > 0 && pageSize > 0 ? static_cast<int64_t>(pages) * pageSize : -1;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit bounds {
        };
        if (::getrlimit(resource, &bounds) != 0 || bounds.rlim_cur == RLIM_INFINITY)
            continue;
        const auto bound = static_cast<int64_t>(bounds.rlim_cur);
        // A set limit replaces -1 when physical memory is unknown; 16 GiB of memory with a 4 GiB
        // RLIMIT_AS gives 4 GiB.
        if (limit < 0 || bound < limit)
            limit = bound;
    }
    return limit;
}

void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
