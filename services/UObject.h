#pragma once
// The common root of objects that are passed around without their class being fixed (the log's
// writer link and the writer's back link accept any object and check its class).

class TObject
{
public:
    virtual ~TObject() = default;
};
