/*
 * Builds a menu item's object name: "mi" followed by the caption's ASCII letters and digits, with
 * the first letter of each space-separated word upper-cased.
 */
#include "main/ActionNames.h"

namespace ActionNames
{

std::string MenuItemName(std::string_view caption)
{
    std::string name = "mi";
    bool wordStart = true;
    for (const char c : caption) {
        if (c == ' ') {
            wordStart = true;
            continue;
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit)
            continue;
        // A skipped character leaves wordStart as it was, so "Un-do" gives "Undo", not "UnDo".
        if (wordStart && c >= 'a' && c <= 'z')
            name += static_cast<char>(c - 'a' + 'A');
        else
            name += c;
        wordStart = false;
    }
    return name;
}

} // namespace ActionNames
