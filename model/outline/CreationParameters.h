#pragma once
// TCreationParameters: what a view window is made with: caption, the keys of the view shown,
// position, size, window state, switches, and a text of named sections (the column headings of
// card lines, compositions, drop and update actions) filled from the project's Mappings.

#include "UtlIniList.h"

#include <cstdint>
#include <string>

class TView;

class TCreationParameters
{
public:
    // Copies every field of the other, the section lines included; nothing for nil.
    void Assign(const TCreationParameters* other);
    // The lines of the named section into the list (the list unchanged without that section).
    void GetSection(const std::string& name, TStringLines& lines) const;
    // The number of lines of the named section (0 without it).
    int SectionCount(const std::string& name) const;
    // The value of the key in the section; the default only when the section is missing.
    std::string GetValue(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
    // The default window parameters of the view (a whole-view window with descendants), copied
    // into the view's own Parameters too.
    void LoadFromView(TView& view);
    // Switches for a view of the read-only operations manual.
    void SetManualView();

    std::string WindowName;
    std::string Caption;
    std::string ViewHdrSK3;
    std::string ProjHdrSK1;
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    bool BaseView = false;
    bool ComposedList = false;
    bool WithChildren = false;
    bool CardView = false;
    bool InViewsMenu = false;
    bool NotStored = false;
    bool DatedCaption = false;
    uint8_t WindowState = 0; // 0 normal, 1 minimised, 2 maximised
    TStringLines Sections;
};

namespace UProblemDomain
{
inline constexpr const char* kLineHeadings = "Line Headings";
} // namespace UProblemDomain
