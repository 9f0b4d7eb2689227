#pragma once
// A gate a work on another thread waits at until the test opens it.

#include <condition_variable>
#include <mutex>

class TGate
{
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FOpen = true;
        }
        FChanged.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        FChanged.wait(lock, [this] { return FOpen; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FOpen = false;
};
