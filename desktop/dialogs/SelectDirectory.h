#pragma once
// Asking for a folder through the gateway's folder dialog.

#include <string>

class TSelectDirectory
{
public:
    TSelectDirectory() = delete;

    // The value that stands for "no folder chosen yet".
    static constexpr const char* kNone = "<NONE>";

    // Start folder := the value, or the current folder when the trimmed value is empty or
    // "<NONE>"; the value itself is not trimmed otherwise. The folder dialog opens there, a typed
    // folder that does not exist may be created. Returns the chosen folder, or the start folder
    // when the dialog is cancelled.
    static std::string Execute(const std::string& value);
};
