#pragma once
// A text that many items hold alike (the keys of the view their rows were read under), kept once
// and shared: a copy of a shared text costs a counted pointer instead of a string of its own.
// Reads as a const std::string&; assigning a text makes a new one (shared texts never change), so
// items that held the old one keep it.

#include <memory>
#include <ostream>
#include <string>

class TSharedText
{
public:
    TSharedText() = default;
    TSharedText& operator=(std::string text)
    {
        FText = text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text));
        return *this;
    }
    TSharedText& operator=(const char* text) { return *this = std::string(text); }

    const std::string& Text() const { return FText ? *FText : Empty(); }
    operator const std::string&() const { return Text(); }
    void clear() { FText.reset(); }
    bool empty() const { return !FText; }
    size_t size() const { return Text().size(); }
    const char* c_str() const { return Text().c_str(); }

    friend bool operator==(const TSharedText& a, const TSharedText& b) { return a.Text() == b.Text(); }
    friend bool operator==(const TSharedText& a, const std::string& b) { return a.Text() == b; }
    friend bool operator==(const TSharedText& a, const char* b) { return a.Text() == b; }
    friend std::ostream& operator<<(std::ostream& out, const TSharedText& text) { return out << text.Text(); }

private:
    static const std::string& Empty()
    {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> FText;
};
