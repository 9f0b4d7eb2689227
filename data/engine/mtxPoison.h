#pragma once
// Poisoning of the engine's own record memory under AddressSanitizer (the record pool and the
// record arena): what is not handed out is unaddressable, so that a use after free fails as it
// would with the system allocator. Without AddressSanitizer the macros do nothing.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MTX_POOL_POISONING 1
#endif
#endif
#if !defined(MTX_POOL_POISONING) && defined(__SANITIZE_ADDRESS__)
#define MTX_POOL_POISONING 1
#endif

#ifdef MTX_POOL_POISONING
#include <sanitizer/asan_interface.h>
#define MTX_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define MTX_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define MTX_POISON(address, size) ((void)(address), (void)(size))
#define MTX_UNPOISON(address, size) ((void)(address), (void)(size))
#endif
