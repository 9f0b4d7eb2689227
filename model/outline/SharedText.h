#pragma once
// A text that many items hold alike (the keys of the view their rows were read under), kept once
// and shared: a copy of a shared text costs a counted pointer instead of a string of its own.
// Reads as a const std::string&; assigning a text makes a new one (shared texts never change), so
// items that held the old one keep it.

#include "HeldText.h"

#include <memory>
#include <string>

class TSharedText : public THeldText<TSharedText>
{
public:
    TSharedText() = default;
    TSharedText& operator=(std::string text)
    {
        FText = text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text));
        return *this;
    }
    TSharedText& operator=(const char* text) { return *this = std::string(text); }

    void clear() { FText.reset(); }

private:
    friend class THeldText<TSharedText>;
    const std::string* Held() const { return FText.get(); }
    std::shared_ptr<const std::string> FText;
};
