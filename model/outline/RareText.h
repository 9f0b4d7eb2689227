#pragma once
// A text that most items leave empty (a superseded row's mark, the folder filters, a node path):
// held on the heap only once it is set, so an empty one costs a pointer instead of a whole
// string. Reads as a const std::string&; assigning an empty text frees the heap copy.

#include "HeldText.h"

#include <memory>
#include <string>

class TRareText : public THeldText<TRareText>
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

    void clear() { FText.reset(); }

private:
    friend class THeldText<TRareText>;
    const std::string* Held() const { return FText.get(); }
    std::unique_ptr<std::string> FText;
};
