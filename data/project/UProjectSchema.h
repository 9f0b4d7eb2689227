#pragma once
// The schema of the ten project tables and the key helpers that every table writer uses.
//
// Row keys: the first six fields of every project table, each a String of 20.
//   SK1  identity of the stored object: made once (EnsureSK1Key) and kept
//   SK2  modification stamp: a new serial key each time the object changes (EnsureSK2Key(""))
//   SK3  the row's unique key within its table, what references and merges match on
//        (MakeUniqueKey); its index is the third index definition and is primary
//   SK4  empty on every live row; readers skip rows whose SK4 is not empty
//   SK5  merge stamp (NewSK5Key)
//   SK6  the id of the user who wrote the row
// SK1 to SK3 are required.

#include <string>

class TExceptionSet;
class TMemClient;
class TSystemParameterSet;
class TTableSet;

// Creates the ten project table definitions in the set, each named the set's prefix plus
// the table name, in the order ProjView, NoteView, NoteHdr, NoteIndx, NoteDocs, NoteLocs,
// NoteWebs, NoteEmls, Controls, Reports; in each, the index definitions and then the
// field definitions in their fixed order.
void DefineProjectTables(TTableSet& tableSet);

// `key` itself, or a new serial key when it is empty.
std::string EnsureSK1Key(const std::string& key);
std::string EnsureSK2Key(const std::string& key);
// A new serial key.
std::string NewSK5Key();
std::string NewSerialKey();
// The setting that holds the current user's id.
inline constexpr const char* kIdentificationSection = "Identification";
inline constexpr const char* kLocalUserIdKey = "LocalUserID";
inline constexpr const char* kUnknownUserId = "<unknown>";

// The value of the setting [Identification] LocalUserID in `settings`, or kUnknownUserId when
// `settings` is null or the setting is not registered.
std::string CurrentUserId(const TSystemParameterSet* settings);
// `key` trimmed (characters of code 32 and below removed from both ends), or a new serial
// key when nothing is left.
std::string MakeUniqueKey(const std::string& key);

inline constexpr const char* kRetryUniqueKey = "Re-try to establish unique serial value.";
inline constexpr const char* kFailedUniqueKey = "Failed to establish unique serial value.";
// The unit and routine under which the key search reports, whoever calls it.
inline constexpr const char* kUniqueKeyUnit = "UProblemDomain";
inline constexpr const char* kUniqueKeyRoutine = "SaveToClient";

// As MakeUniqueKey(key) without a table. With a table, an empty key becomes a new serial key that
// no row of the table holds in its SK3 index (the third index definition); a key held already is
// made again up to ten times, each retry logged (kRetryUniqueKey) and a tenth held key logged
// (kFailedUniqueKey) and returned. A key that is not empty is returned trimmed, unsearched. The
// table's current index is put back in every case; its cursor may move. `log` may be null.
std::string MakeUniqueKey(const std::string& key, TMemClient* client, TExceptionSet* log);
