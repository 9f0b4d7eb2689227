#pragma once
// A clipboard for tests: keeps every text written to it.

#include "ClipboardPort.h"

#include <string>
#include <vector>

class TFakeClipboard : public TClipboardPort
{
public:
    void SetText(const std::string& text) override { Texts.push_back(text); }
    std::vector<std::string> Texts;
};
