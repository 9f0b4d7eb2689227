#pragma once
// Base of the knowledge model's objects and of the services' objects that hold links to each
// other (the exception log and its writer). Every live instance is entered in one process-wide
// registry, so code holding a pointer that may dangle can ask whether the object still lives
// without touching the object's memory.

#include <functional>

class TBaseObj
{
public:
    TBaseObj();
    TBaseObj(const TBaseObj& other);
    TBaseObj& operator=(const TBaseObj&) { return *this; } // registration follows the object, not its value
    virtual ~TBaseObj();

    // True when `object` points at a TBaseObj that has been constructed and not yet destroyed.
    // Safe for any pointer value: the pointer is only compared, never followed. Thread-safe.
    // An object later built at the same address counts as live again.
    static bool IsValid(const TBaseObj* object);

    // Called when a destructor finds its object unregistered (the desktop installs the system
    // beep). Set at start-up, before model objects exist; returns the hook it replaced.
    static std::function<void()> SetDefectHook(std::function<void()> hook);
};
