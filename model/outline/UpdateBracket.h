#pragma once
// The update bracket of the program's open projects for one block: menus and command states are
// brought up to date once, when the outermost bracket ends. The open projects sit above the
// outline and install themselves as the port; without them a bracket does nothing. User-interface
// thread only.

class TUpdatePort
{
public:
    virtual ~TUpdatePort() = default;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

// The installed port (nil when no open projects exist); installing returns the one replaced.
TUpdatePort* UpdatePort();
TUpdatePort* InstallUpdatePort(TUpdatePort* port);

class TUpdateBracket
{
public:
    TUpdateBracket() : FPort(UpdatePort())
    {
        if (FPort)
            FPort->BeginUpdate();
    }
    ~TUpdateBracket()
    {
        if (FPort)
            FPort->EndUpdate();
    }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    TUpdatePort* FPort;
};
