/*
 * Chooses a start folder from the value, opens the gateway's folder dialog there, and returns the
 * chosen folder or the start folder.
 */
#include "dialogs/SelectDirectory.h"

#include "FileSystem.h"
#include "Gateway.h"
#include "UtlStr.h"

std::string TSelectDirectory::Execute(const std::string& value)
{
    const std::string trimmed = UtlStr::Trim(value);
    const std::string start = trimmed.empty() || trimmed == kNone ? FileSystem().CurrentFolder() : value;
    TFolderRequest request;
    request.StartFolder = start;
    request.AllowCreate = true;
    std::string chosen;
    if (!Gateway().SelectFolder(request, chosen))
        return start;
    return chosen;
}
