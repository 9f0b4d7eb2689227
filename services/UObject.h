#pragma once
// The common root of objects that are passed around without their class being fixed (the log's
// writer link and the writer's back link accept any object and check its class). Every live
// instance is registered, so that a link that may have outlived its object can be tested.

class TObject
{
public:
    TObject();
    TObject(const TObject&);
    TObject& operator=(const TObject&) { return *this; }
    virtual ~TObject();

    // True when `object` points at a TObject that is constructed and not yet destroyed. The
    // pointer is only compared, never followed. Thread-safe.
    static bool IsLive(const TObject* object);
};
