#pragma once
// Whether AddressSanitizer watches this build, and what it would say about an address: tests
// of memory that a pool hands out and takes back ask it directly.

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLOWIN_TEST_ASAN 1
#endif
#endif
#if !defined(TALLOWIN_TEST_ASAN) && defined(__SANITIZE_ADDRESS__)
#define TALLOWIN_TEST_ASAN 1
#endif
#ifdef TALLOWIN_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

constexpr bool AddressSanitizerActive()
{
#ifdef TALLOWIN_TEST_ASAN
    return true;
#else
    return false;
#endif
}

// True when an access to the byte at address would be reported (freed or poisoned memory).
// Always false without AddressSanitizer.
inline bool Unaddressable(const void* address)
{
#ifdef TALLOWIN_TEST_ASAN
    return __asan_address_is_poisoned(address) != 0;
#else
    (void)address;
    return false;
#endif
}

// True when every byte of the range may be accessed. Always true without AddressSanitizer.
inline bool Addressable(const void* address, size_t size)
{
#ifdef TALLOWIN_TEST_ASAN
    return __asan_region_is_poisoned(const_cast<void*>(address), size) == nullptr;
#else
    (void)address;
    (void)size;
    return true;
#endif
}
