#pragma once
// Base of the knowledge model's objects and of the services' objects that hold links to each
// other (the exception log and its writer). Every live instance is entered in one process-wide
// registry, so code holding a pointer that may dangle can ask whether the object still lives
// without touching the object's memory, and every instance has a handle that names it for the
// rest of the run: outline nodes, list entries and clipboards keep handles, never pointers.

#include <cstdint>
#include <functional>

// A number that names one object for the whole run; never given to another object. 0 names none.
using TObjHandle = uint64_t;

class TBaseObj
{
public:
    TBaseObj();
    TBaseObj(const TBaseObj& other); // the copy is a new object with a handle of its own
    TBaseObj& operator=(const TBaseObj&) { return *this; } // registration follows the object, not its value
    virtual ~TBaseObj();

    // True when `object` points at a TBaseObj that has been constructed and not yet destroyed.
    // Safe for any pointer value: the pointer is only compared, never followed. Thread-safe.
    // An object later built at the same address counts as live again (its handle differs).
    static bool IsValid(const TBaseObj* object);

    TObjHandle Handle() const { return FHandle; }
    // The live object that the handle names, or nullptr once it was destroyed (and for 0).
    // Thread-safe; using the object afterwards is safe only on the thread that frees it.
    static TBaseObj* FromHandle(TObjHandle handle);

    // Called when a destructor finds its object unregistered (the desktop installs the system
    // beep). Set at start-up, before model objects exist; returns the hook it replaced.
    static std::function<void()> SetDefectHook(std::function<void()> hook);

private:
    TObjHandle FHandle;
};
