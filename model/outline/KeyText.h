#pragma once
// A row key an item holds (its NoteHdrSK1, SK2 and SK3, its parent's SK3): serial keys are 20
// bytes, so a key is kept inside the item itself instead of on the heap, and a large view's items
// are made and linked without an allocation or a pointer to follow per key. A longer text (a key
// from a damaged or foreign file) is held on the heap and reads the same. Reads as a
// std::string_view and converts to std::string; the bytes change only by assignment.

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

class TKeyText
{
public:
    static constexpr size_t kInline = 23; // the longest text held inside

    TKeyText() { SetInline(0); }
    explicit TKeyText(std::string_view text) { Init(text); }
    TKeyText(const TKeyText& other) { Init(other.View()); }
    TKeyText(TKeyText&& other) noexcept
    {
        std::memcpy(FBytes, other.FBytes, sizeof FBytes);
        other.SetInline(0);
    }
    ~TKeyText() { Release(); }

    TKeyText& operator=(const TKeyText& other) { return Assign(other.View()); }
    TKeyText& operator=(TKeyText&& other) noexcept
    {
        if (this != &other) {
            Release();
            std::memcpy(FBytes, other.FBytes, sizeof FBytes);
            other.SetInline(0);
        }
        return *this;
    }
    TKeyText& operator=(std::string_view text) { return Assign(text); }
    TKeyText& operator=(const std::string& text) { return Assign(text); }
    TKeyText& operator=(const char* text) { return Assign(text); }

    std::string_view View() const
    {
        return OnHeap() ? std::string_view(HeapData(), HeapSize())
                        : std::string_view(FBytes, FBytes[kInline]);
    }
    operator std::string_view() const { return View(); }
    operator std::string() const { return std::string(View()); }
    std::string str() const { return std::string(View()); }

    const char* data() const { return OnHeap() ? HeapData() : FBytes; }
    size_t size() const { return OnHeap() ? HeapSize() : static_cast<uint8_t>(FBytes[kInline]); }
    bool empty() const { return size() == 0; }
    char front() const { return *data(); }
    char back() const { return data()[size() - 1]; }
    void clear()
    {
        Release();
        SetInline(0);
    }

    friend bool operator==(const TKeyText& a, const TKeyText& b) { return a.View() == b.View(); }
    friend bool operator==(const TKeyText& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const TKeyText& a, const std::string& b) { return a.View() == b; }
    friend bool operator==(const TKeyText& a, const char* b) { return a.View() == b; }
    friend std::string operator+(const std::string& a, const TKeyText& b)
    {
        return a + std::string(b.View());
    }
    friend std::string operator+(std::string&& a, const TKeyText& b) { return std::move(a.append(b.View())); }
    friend std::string operator+(const TKeyText& a, const std::string& b)
    {
        return std::string(a.View()) + b;
    }
    friend std::string operator+(const TKeyText& a, const char* b) { return std::string(a.View()) + b; }
    friend std::ostream& operator<<(std::ostream& out, const TKeyText& text) { return out << text.View(); }

private:
    // Inside: the bytes, then their count in the last byte. On the heap: the pointer and the size
    // at the front, and kHeap in the last byte.
    static constexpr uint8_t kHeap = 0xff;

    bool OnHeap() const { return static_cast<uint8_t>(FBytes[kInline]) == kHeap; }
    char* HeapData() const
    {
        char* data;
        std::memcpy(&data, FBytes, sizeof data);
        return data;
    }
    size_t HeapSize() const
    {
        size_t size;
        std::memcpy(&size, FBytes + sizeof(char*), sizeof size);
        return size;
    }
    void SetInline(size_t size) { FBytes[kInline] = static_cast<char>(size); }
    void Init(std::string_view text)
    {
        if (text.size() <= kInline) {
            if (!text.empty())
                std::memcpy(FBytes, text.data(), text.size());
            SetInline(text.size());
            return;
        }
        char* data = new char[text.size()];
        std::memcpy(data, text.data(), text.size());
        const size_t size = text.size();
        std::memcpy(FBytes, &data, sizeof data);
        std::memcpy(FBytes + sizeof data, &size, sizeof size);
        FBytes[kInline] = static_cast<char>(kHeap);
    }
    TKeyText& Assign(std::string_view text)
    {
        // The text may be this key's own bytes: they are taken before the old ones go.
        if (text.size() <= kInline) {
            char bytes[kInline];
            const size_t size = text.size();
            if (size != 0)
                std::memcpy(bytes, text.data(), size);
            Release();
            if (size != 0)
                std::memcpy(FBytes, bytes, size);
            SetInline(size);
            return *this;
        }
        TKeyText copy(text);
        *this = std::move(copy);
        return *this;
    }
    void Release()
    {
        if (OnHeap())
            delete[] HeapData();
    }

    char FBytes[kInline + 1];
};
