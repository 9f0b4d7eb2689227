#pragma once
// The system clipboard as the model writes to it: plain text that the person pastes elsewhere (the
// note of an e-mail reference into the mail program). The default writes to the clipboard of the
// running Qt application; tests install a fake that records the text. User-interface thread only.

#include <string>

class TClipboardPort
{
public:
    virtual ~TClipboardPort() = default;
    // Replaces the clipboard's contents by the text.
    virtual void SetText(const std::string& text) = 0;
};

// The installed clipboard; the caller keeps ownership of what it installs, which must outlive its
// installation. Install returns the port it replaced; nullptr puts back the default.
TClipboardPort& Clipboard();
TClipboardPort* InstallClipboard(TClipboardPort* port);
