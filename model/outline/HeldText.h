#pragma once
// The reading side shared by texts held through a pointer (TRareText, TSharedText): a missing
// pointer reads as the empty text. The holder gives its pointer through Held().

#include <ostream>
#include <string>

template <class THolder> class THeldText
{
public:
    const std::string& Text() const
    {
        const std::string* held = static_cast<const THolder*>(this)->Held();
        return held ? *held : Empty();
    }
    operator const std::string&() const { return Text(); }
    bool empty() const { return static_cast<const THolder*>(this)->Held() == nullptr; }
    size_t size() const { return Text().size(); }
    const char* c_str() const { return Text().c_str(); }

    friend bool operator==(const THolder& a, const THolder& b) { return a.Text() == b.Text(); }
    friend bool operator==(const THolder& a, const std::string& b) { return a.Text() == b; }
    friend bool operator==(const THolder& a, const char* b) { return a.Text() == b; }
    friend std::ostream& operator<<(std::ostream& out, const THolder& text) { return out << text.Text(); }

private:
    static const std::string& Empty()
    {
        static const std::string empty;
        return empty;
    }
};
