#pragma once
// The file a person names in a save dialog, as it will be written, and the one question before an
// existing file of that name is replaced. Every save of a file the person names goes through it,
// so that the question is asked for the name that is written, never for the name as typed (a name
// typed without its extension is written with the extension of the filter chosen).
// User-interface thread.

#include "Gateway.h"

#include <functional>
#include <string>

struct TFileToSave {
    std::string Path;    // the file as it will be written
    int FilterIndex = 1; // the filter chosen in the dialog (1-based)
};

// The extension (with its dot) that a name without one takes when the filter of the index was
// chosen.
using TFilterExtension = std::function<std::string(int filterIndex)>;

// Shows the save dialog of the request (the dialog itself asks nothing before a replace); a name
// without an extension gets `extensionOf` of the chosen filter. When that file exists, asks once
// (the file's name + TQtGateway::kReplaceQuestion; warning, Yes and No). False when the dialog was
// cancelled, no name was given or the answer was No: nothing is to be written then.
bool ChooseFileToSave(TFileDialogRequest request, const TFilterExtension& extensionOf, TFileToSave& file);
