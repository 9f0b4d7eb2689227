#pragma once
// A text that most items leave empty (a superseded row's mark, the folder filters, a node path):
// held on the heap only once it is set, so an empty one costs a pointer instead of a whole
// string. Reads as a const std::string&; assigning an empty text frees the heap copy.

#include <memory>
#include <ostream>
#include <string>

class TRareText
{
public:
    TRareText() = default;
    TRareText(const TRareText& other) { *this = other.Text(); }
    TRareText(TRareText&&) noexcept = default;
    TRareText& operator=(const TRareText& other)
    {
        if (this != &other)
            *this = other.Text();
        return *this;
    }
    TRareText& operator=(TRareText&&) noexcept = default;
    TRareText& operator=(std::string text)
    {
        if (text.empty())
            FText.reset();
        else if (FText)
            *FText = std::move(text);
        else
            FText = std::make_unique<std::string>(std::move(text));
        return *this;
    }
    TRareText& operator=(const char* text) { return *this = std::string(text); }

    const std::string& Text() const { return FText ? *FText : Empty(); }
    operator const std::string&() const { return Text(); }
    void clear() { FText.reset(); }
    bool empty() const { return !FText; }
    size_t size() const { return Text().size(); }
    const char* c_str() const { return Text().c_str(); }

    friend bool operator==(const TRareText& a, const TRareText& b) { return a.Text() == b.Text(); }
    friend bool operator==(const TRareText& a, const std::string& b) { return a.Text() == b; }
    friend bool operator==(const TRareText& a, const char* b) { return a.Text() == b; }
    friend std::ostream& operator<<(std::ostream& out, const TRareText& text) { return out << text.Text(); }

private:
    static const std::string& Empty()
    {
        static const std::string empty;
        return empty;
    }
    std::unique_ptr<std::string> FText;
};
