#pragma once
// Rows of a project's reference tables for tests: appended as a stored project holds them (keys of
// their own, the values and the texts), and read back in key order.

#include <string>
#include <vector>

class TComDoc;

struct TReferenceRow {
    std::string SK1, SK2, SK3, Value, Descriptor;
    bool operator==(const TReferenceRow&) const = default;
};

// Appends a row of the kind's table with the key, the value and the descriptor; SK1 and SK2 are
// made from the key ("1" and "2" in front of it, cut to 20 characters).
void AppendReferenceRow(TComDoc& project, int kind, const std::string& sk3, const std::string& value,
                        const std::string& descriptor = "");
// Deletes every row of the kind's table.
void ClearReferenceRows(TComDoc& project, int kind);
// The rows of the kind's table in SK3 order.
std::vector<TReferenceRow> ReferenceRows(TComDoc& project, int kind);
// The values of the kind's table in SK3 order.
std::vector<std::string> ReferenceValues(TComDoc& project, int kind);
