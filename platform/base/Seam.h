#pragma once
// Installing a test implementation of a platform seam for one scope.

// Installs `seam` through `install` (which returns the implementation it replaced) and puts the
// previous one back when the guard ends. The caller keeps ownership of `seam`, which must outlive
// the guard.
template <class T> class TSeamGuard
{
public:
    using TInstall = T* (*)(T*);
    TSeamGuard(T* seam, TInstall install) : FInstall(install), FPrevious(install(seam)) {}
    ~TSeamGuard() { FInstall(FPrevious); }
    TSeamGuard(const TSeamGuard&) = delete;
    TSeamGuard& operator=(const TSeamGuard&) = delete;

private:
    TInstall FInstall;
    T* FPrevious;
};
