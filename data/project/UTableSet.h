#pragma once
// The program-wide set of table definitions: each definition carries a table's name,
// its field definitions and its index definitions, from which every open project
// builds, checks and upgrades its in-memory tables.

#include "DataSet.h"

#include <memory>
#include <string>
#include <vector>

class TExceptionSet;
class TSystemParameterSet;

// One table definition. It is never opened; it only carries the definitions.
class TTableDef
{
public:
    explicit TTableDef(std::string name) : FName(std::move(name)) {}
    const std::string& Name() const { return FName; }

    TFieldDefs FieldDefs;
    TIndexDefs IndexDefs;

private:
    std::string FName;
};

// The text sent to the debugger output for a definition name without the set's prefix.
inline constexpr const char* kCreateItemPrefixText = "qlibObjSetTable:CreateItem:";
inline constexpr const char* kCreateItemPrefixShould = ":prefix should be ";
// Ends that text: a period, a backslash, n, a backslash and r (not control characters).
inline constexpr const char* kCreateItemPrefixEnd = ".\\n\\r";

inline constexpr const char* kDataSetsSection = "DataSets";
inline constexpr const char* kDataSetsDefault = "Field Definitions";

// Owns its definitions; keeps them in creation order. Used on the user-interface thread.
class TTableSet
{
public:
    // `exceptionSet` is borrowed and may be null.
    TTableSet(std::string prefix, TExceptionSet* exceptionSet);
    ~TTableSet();
    TTableSet(const TTableSet&) = delete;
    TTableSet& operator=(const TTableSet&) = delete;

    // Appends an empty definition named `name` and returns it. A name that does not begin
    // with the prefix (compared case-sensitively) is still accepted; only the debugger
    // output is told.
    TTableDef& CreateItem(const std::string& name);
    // REQUIRES: 0 <= position < Count().
    TTableDef& GetItem(int position) { return *FItems.at(static_cast<std::size_t>(position)); }
    const TTableDef& GetItem(int position) const { return *FItems.at(static_cast<std::size_t>(position)); }
    int Count() const { return static_cast<int>(FItems.size()); }
    // The definition names in creation order.
    const std::vector<std::string>& Names() const { return FNames; }

    // Registers for each definition, in order, the run-time setting [DataSets] <name> with
    // the default "Field Definitions" (run-time settings are never written to the file).
    void RegisterDataSets(TSystemParameterSet& settings) const;

    const std::string& Prefix() const { return FPrefix; }
    TExceptionSet* ExceptionSet() const { return FExceptionSet; }

private:
    std::string FPrefix;
    TExceptionSet* FExceptionSet;
    std::vector<std::unique_ptr<TTableDef>> FItems;
    std::vector<std::string> FNames;
};
