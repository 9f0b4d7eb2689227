#pragma once
// TMultiDoc: the open projects. Here: the deletion records through which a deletion made in one
// copy of a project reaches every copy that is merged with it. A deletion record is a Controls
// row naming the table ("ControlClient") and the SK3 ("ControlSK3") of the row deleted, with the
// status "Deleted".

#include <string>

class TMemClient;
class TViewSet;

namespace UMultiDoc
{
inline constexpr const char* kDeleted = "Deleted";
} // namespace UMultiDoc

class TMultiDoc
{
public:
    // When the client's current row has the SK3 key: a deletion record for it is appended to the
    // project's "memControls" table and the row is deleted; true. Otherwise nothing happens and
    // the result is false. Callers position the row first. Raises what the tables raise.
    static bool RecordDeletion(TViewSet& viewSet, TMemClient& client, const std::string& key);
};
