/*
 * Keeps the table definitions and their names in two parallel lists, filled only by CreateItem in
 * creation order, and registers one run-time setting per definition.
 */
#include "UTableSet.h"

#include "DebugOutput.h"
#include "USystemParameters.h"

TTableSet::TTableSet(std::string prefix, TExceptionSet* exceptionSet)
    : FPrefix(std::move(prefix)), FExceptionSet(exceptionSet)
{
}

TTableSet::~TTableSet()
{
    // Definitions go last first, then the lists.
    while (!FItems.empty())
        FItems.pop_back();
    FNames.clear();
}

TTableDef& TTableSet::CreateItem(const std::string& name)
{
    // compare reads at most the prefix's length from the name, so a name shorter than the prefix
    // never matches, while an empty prefix matches every name.
    if (name.compare(0, FPrefix.size(), FPrefix) != 0)
        OutputDebugString(kCreateItemPrefixText + name + kCreateItemPrefixShould + FPrefix +
                          kCreateItemPrefixEnd);
    FItems.push_back(std::make_unique<TTableDef>(name));
    FNames.push_back(name);
    return *FItems.back();
}

void TTableSet::RegisterDataSets(TSystemParameterSet& settings) const
{
    for (const auto& item : FItems)
        settings.Register(kDataSetsSection, item->Name(), kDataSetsDefault, TSystemParameter::kRunTime);
}
