// TmtxCustomMemTable: current index, key searches, ranges, visibility, Locate /
// Lookup and the master/detail link.

#include "mtxMemTable.h"

#include <algorithm>

// Each key buffer kind is allocated and initialized once, on first use, and then reused until
// FreeKeyBuffers; callers get the same buffer back every time.
PmtxRecord TmtxCustomMemTable::KeyBuffer(TKeyBufferKind kind)
{
    PmtxRecord& buffer = FKeyBuffers[kind];
    if (!buffer) {
        buffer = FCommon->AllocRecordBuffer();
        FCommon->InitRecordBuffer(buffer);
    }
    return buffer;
}

void TmtxCustomMemTable::FreeKeyBuffers()
{
    // Frees every key buffer that was allocated and clears the pointer to the buffer being edited
    // as well.
    for (PmtxRecord& buffer : FKeyBuffers)
        if (buffer)
            FCommon->FreeRecordBuffer(buffer, true, false);
    FEditedKeyBuffer = nullptr;
}

// Releases the buffer's outside values before reinitializing it, so no key value from an earlier
// call carries over. The values are written through the key field list while the state is dsSetKey
// and FEditedKeyBuffer points at the buffer. The Modified flag is saved and put back on both
// paths, so setting a key does not mark the dataset modified.
void TmtxCustomMemTable::AssignKeyValues(TKeyBufferKind kind, const std::vector<TVariant>& values)
{
    PmtxRecord buffer = KeyBuffer(kind);
    FCommon->ReleaseOwnOutsideValues(buffer);
    FCommon->InitRecordBuffer(buffer);
    const bool modified = Modified();
    const TDataSetState old = SetTempState(dsSetKey);
    FEditedKeyBuffer = buffer;
    try {
        // Only as many fields as both lists allow are set. For example, three values on a
        // two-field key set two fields, and one value on a two-field key leaves the second field
        // as InitRecordBuffer left it.
        const size_t n = std::min(values.size(), static_cast<size_t>(FKeyFieldList.Count()));
        for (size_t i = 0; i < n; ++i)
            FKeyFieldList.Fields(static_cast<int>(i))->SetAsVariant(values[i]);
    } catch (...) {
        FEditedKeyBuffer = nullptr;
        RestoreState(old);
        SetModified(modified);
        throw;
    }
    FEditedKeyBuffer = nullptr;
    RestoreState(old);
    SetModified(modified);
}

// ---- selecting an index ----

void TmtxCustomMemTable::SetIndexName(const std::string& name)
{
    // While inactive, the name is only remembered. While active, an empty name selects the
    // row-order index and an unknown name changes nothing.
    if (!Active()) {
        FIndexName = name;
        return;
    }
    TmtxIndex* target = name.empty() ? FIndexes->RowOrderIndex() : FIndexes->FindByName(name);
    if (target)
        SelectIndex(target);
}

// Same rules as SetIndexName, with the index looked up by its field names.
void TmtxCustomMemTable::SetIndexFieldNames(const std::string& names)
{
    if (!Active()) {
        FIndexFieldNames = names;
        return;
    }
    TmtxIndex* target = names.empty() ? FIndexes->RowOrderIndex() : FIndexes->FindByFieldNames(names);
    if (target)
        SelectIndex(target);
}

// A null target means the row-order index. When the table is open, the stored record behind the
// active buffer is remembered before anything changes, so the cursor can be put back on it in the
// new index.
void TmtxCustomMemTable::SelectIndex(TmtxIndex* target)
{
    if (!target)
        target = FIndexes->RowOrderIndex();
    if (target == FCurrentIndex) {
        // Remembered names are applied on opening even when the index is already current.
        if (!target->RowOrderKind()) {
            FIndexFieldNames = target->FieldNames();
            FIndexName = target->Name();
        }
        return;
    }
    const bool open = Active() && State() != dsInactive;
    PmtxRecord remembered = nullptr;
    if (open) {
        CheckBrowseMode();
        remembered = FCommon->StoredRecordOf(AsRecord(ActiveBuffer()));
    }
    // The range is cancelled while the old index is still current, because CancelRange repositions
    // in FCurrentIndex.
    CancelRange();
    if (open)
        UpdateCursorPos();
    if (target->RowOrderKind()) {
        FIndexFieldNames.clear();
        FIndexName.clear();
    } else {
        FIndexFieldNames = target->FieldNames();
        FIndexName = target->Name();
    }
    FCurrentIndex = target;
    // Cached range bounds belong to the old index and must be recomputed.
    FRangeBoundsKnown = false;
    // Later key searches and range tests compare along the new index's fields.
    target->FieldList().CopyTo(FKeyFieldList);
    // Keeps the position inside the new index. An empty index gives -1.
    if (FCurrentPos >= target->Count())
        FCurrentPos = target->Count() - 1;
    if (!open)
        return;
    // If repositioning fails, the table is closed. An error from Close is swallowed so that the
    // original error is the one rethrown.
    try {
        if (FCurrentPos >= 0 && remembered) {
            const int position = target->FindRecordPosition(remembered, false);
            if (position >= 0 && IsRecordVisible(remembered)) {
                FCurrentPos = position;
                ResyncView();
            } else {
                // The remembered record is missing from the new index or hidden, so the cursor
                // goes to the first record.
                First();
            }
        } else {
            ResyncView();
        }
    } catch (...) {
        try {
            Close();
        } catch (...) {
        }
        throw;
    }
}

// ---- keys and ranges ----

bool TmtxCustomMemTable::FindKey(const std::vector<TVariant>& values)
{
    // Needs a definition index; the row-order index, or no index field names, raises mtxSNoFields.
    CheckBrowseMode();
    if (FIndexFieldNames.empty() || FCurrentIndex->RowOrderKind())
        throw EMemTableError(mtxSNoFields);
    FCurrentIndex->FieldList().CopyTo(FKeyFieldList);
    AssignKeyValues(kbSearch, values);
    CursorPosChanged();
    DisableControls();
    bool result = false;
    try {
        int position = -1, last = 0;
        // The store stays locked for the whole search and resync.
        TmtxCommon::TGuard guard(FCommon);
        // This is an exact search (nearest false) over visible records only. When nothing matches,
        // the cursor stays where it was and Found becomes false.
        if (FCurrentIndex->FindKeyPosition(FKeyBuffers[kbSearch], nullptr, false, true, position, last) &&
            position >= 0) {
            FCurrentPos = position;
            result = true;
            ResyncView(true);
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
    SetFound(result);
    return result;
}

void TmtxCustomMemTable::SetRange(const std::vector<TVariant>& startValues,
                                  const std::vector<TVariant>& endValues)
{
    // Both bounds are written along the current index's fields. Marking the bounds unknown makes
    // RangeBounds recompute them against the new key buffers.
    CheckBrowseMode();
    FCurrentIndex->FieldList().CopyTo(FKeyFieldList);
    AssignKeyValues(kbRangeStart, startValues);
    AssignKeyValues(kbRangeEnd, endValues);
    FRangeActive = true;
    FRangeBoundsKnown = false;
    if (!ViewEmpty())
        First();
}

void TmtxCustomMemTable::CancelRange()
{
    if (!FRangeActive)
        return;
    // The record is captured before the range flag is cleared, so the cursor can return to it once
    // the hidden records show again.
    PmtxRecord remembered = FCommon->StoredRecordOf(AsRecord(ActiveBuffer()));
    FRangeActive = false;
    FRangeBoundsKnown = false;
    if (!Active())
        return;
    if (!remembered) {
        First();
        return;
    }
    // The position may be -1 when the current index does not hold the record.
    FCurrentPos = FCurrentIndex->FindRecordPosition(remembered, false);
    ResyncView();
}

bool TmtxCustomMemTable::InRange(PmtxRecord record)
{
    // A bound whose buffer was never allocated places no limit on that side.
    PmtxRecord start = FKeyBuffers[kbRangeStart];
    PmtxRecord end = FKeyBuffers[kbRangeEnd];
    if (start && FCommon->CompareRecordKeys(start, record, FKeyFieldList, 0, false, true, 2) > 0)
        return false;
    if (end && FCommon->CompareRecordKeys(end, record, FKeyFieldList, 0, false, true, 1) < 0)
        return false;
    return true;
}

// Positions [lo, hi) of the current index outside which the range's first field
// rules every record out. Only for an ordered definition index whose first field
// sorts ascending without partial keys, the order the range test itself uses.
bool TmtxCustomMemTable::RangeBounds(int& lo, int& hi)
{
    // The cached bounds are reused only while the range is active, on the same index, with its
    // reference list unchanged since they were computed.
    if (FRangeActive && FRangeBoundsKnown && FRangeBoundsIndex == FCurrentIndex &&
        FRangeBoundsChange == FCurrentIndex->References().ChangeCount()) {
        lo = FRangeLo;
        hi = FRangeHi;
        return FRangeBoundsUsable;
    }
    const bool usable = ComputeRangeBounds(lo, hi);
    // Bounds are marked known only while a range is active, so without one they are computed
    // afresh on every call.
    FRangeBoundsKnown = FRangeActive;
    FRangeBoundsIndex = FCurrentIndex;
    FRangeBoundsChange = FCurrentIndex->References().ChangeCount();
    FRangeBoundsUsable = usable;
    FRangeLo = lo;
    FRangeHi = hi;
    return usable;
}

bool TmtxCustomMemTable::ComputeRangeBounds(int& lo, int& hi)
{
    lo = 0;
    hi = FCurrentIndex->Count();
    // Falls back to the full [0, Count) and returns false whenever a sorted position can't be
    // trusted to match the range test. That covers an unordered or row-order index, an
    // OnCompareFields handler, an empty field list, or a first key field that is not the index's
    // own first field.
    if (!FRangeActive || !FCurrentIndex->Ordered() || FCurrentIndex->RowOrderKind() || OnCompareFields ||
        FKeyFieldList.Count() == 0 || FCurrentIndex->FieldList().Count() == 0 ||
        FCurrentIndex->FieldList().Fields(0) != FKeyFieldList.Fields(0))
        return false;
    const TmtxMemTableCompareOptions options = FCurrentIndex->FieldList().Options(0);
    if (options & (mtcoDescending | mtcoPartialKey))
        return false;
    TmtxFieldList first;
    // This one-field list carries the index's options for that field minus mtcoIgnoreNullKey.
    // LowerBound's ordered-list precondition is met because Ordered() was checked above.
    first.Add(FKeyFieldList.Fields(0), options & ~mtcoIgnoreNullKey);
    TField* field = FKeyFieldList.Fields(0);
    PmtxRecord start = FKeyBuffers[kbRangeStart];
    PmtxRecord end = FKeyBuffers[kbRangeEnd];
    const uint8_t* p = FCommon->FieldAddress(start, field);
    // The start bound narrows only when the field's first byte in the start buffer is nonzero;
    // otherwise lo stays 0.
    if (p && p[0] != 0)
        lo = FCurrentIndex->References().LowerBound([&](PmtxRecord r) {
            return FCommon->CompareRecordKeys(start, r, first, 1, false, false, 0) > 0;
        });
    p = FCommon->FieldAddress(end, field);
    // hi is the first position whose first field sorts after the end, because records equal to the
    // end count as "before".
    if (p && p[0] != 0)
        hi = FCurrentIndex->References().LowerBound(
            [&](PmtxRecord r) { return FCommon->CompareRecordKeys(end, r, first, 1, false, false, 0) >= 0; });
    return true;
}

// ---- visibility ----

bool TmtxCustomMemTable::HidesRecords() const
{
    // A filter counts only when it has an OnFilterRecord handler; deleted records, an active
    // master link or a range also hide records.
    return FCommon->DeletedCount() > 0 || (Filtered() && OnFilterRecord) || MasterLinkActive() ||
           FRangeActive;
}

bool TmtxCustomMemTable::IsRecordVisible(PmtxRecord record, bool forced)
{
    // When nothing hides records and no test is forced, every record is visible without any test
    // running.
    if (!HidesRecords() && !forced)
        return true;
    if (!record || record->UpdateStatus == mtusDeleted)
        return false;
    // For the duration of the tests the state is dsFilter and FFilterRecord points at the record,
    // so field reads inside the handler see it. Both are restored on either path.
    const TDataSetState old = SetTempState(dsFilter);
    PmtxRecord oldFilter = FFilterRecord;
    FFilterRecord = record;
    bool visible = true;
    try {
        if (RecalcOnIndex)
            RecalcRecord(record);
        // The tests run in the order range, master key, filter, and stop at the first failure. A
        // forced call runs OnFilterRecord even when Filtered is off.
        if (FRangeActive)
            visible = InRange(record);
        if (visible && MasterLinkActive())
            visible = MatchesMasterKey(record);
        if (visible && (forced || Filtered()) && OnFilterRecord)
            visible = OnFilterRecord(this);
    } catch (...) {
        FFilterRecord = oldFilter;
        RestoreState(old);
        throw;
    }
    FFilterRecord = oldFilter;
    RestoreState(old);
    return visible;
}

void TmtxCustomMemTable::SetFiltered(bool value)
{
    TDataSet::SetFiltered(value);
    // The cursor moves to the first record before the refresh, because visibility has just
    // changed.
    if (Active()) {
        First();
        Refresh();
    }
}

void TmtxCustomMemTable::SetFilterText(const std::string& text)
{
    TDataSet::SetFilterText(text);
    // A new filter text matters only while filtering is on.
    if (Active() && Filtered()) {
        First();
        Refresh();
    }
}

// ---- Locate and Lookup ----

bool TmtxCustomMemTable::LocateRecord(const std::string& keyFields, const TVariant& keyValues,
                                      TLocateOptions options, int& position)
{
    position = -1;
    if (keyValues.DimensionCount() > 1)
        throw EMemTableError(mtxSInvalidDimensions);
    CheckBrowseMode();
    CursorPosChanged();
    TmtxFieldList list;
    // The located fields need not belong to any index. loCaseInsensitive and loPartialKey are
    // added to each field's own options.
    BuildFieldList(list, keyFields);
    for (int i = 0; i < list.Count(); ++i) {
        TmtxMemTableCompareOptions o = list.Options(i);
        if (options & loCaseInsensitive)
            o |= mtcoCaseInsensitive;
        if (options & loPartialKey)
            o |= mtcoPartialKey;
        list.SetOptions(i, o);
    }
    if (list.Count() == 0)
        throw EMemTableError(mtxSNoFields);
    // A single non-array value can key only one field.
    if (!keyValues.IsArray() && list.Count() > 1)
        throw EMemTableError(mtxSMoreFieldsThanValues);

    TmtxCommon::TGuard guard(FCommon);
    PmtxRecord key = FCommon->AllocRecordBuffer();
    FCommon->InitRecordBuffer(key);
    bool found = false;
    const bool modified = Modified();
    try {
        const TDataSetState old = SetTempState(dsSetKey);
        FEditedKeyBuffer = key;
        try {
            for (int i = 0; i < list.Count(); ++i) {
                // An array shorter than the field list leaves the remaining fields with an empty
                // variant.
                TVariant value = keyValues.IsArray() ? (static_cast<size_t>(i) < keyValues.Items().size()
                                                            ? keyValues.Items()[static_cast<size_t>(i)]
                                                            : TVariant())
                                                     : keyValues;
                list.Fields(i)->SetAsVariant(value);
            }
        } catch (...) {
            FEditedKeyBuffer = nullptr;
            RestoreState(old);
            throw;
        }
        FEditedKeyBuffer = nullptr;
        RestoreState(old);
        SetModified(modified);

        // The index search serves when the fields are the current index's and the
        // case option agrees with the index's order; otherwise a walk compares each record.
        const TmtxFieldList& indexList = FCurrentIndex->FieldList();
        // The fields must match the index's fields one for one, in order, with the same
        // case-insensitivity. A partial-key option may differ.
        bool sameFields = !FCurrentIndex->RowOrderKind() && indexList.Count() == list.Count();
        for (int i = 0; sameFields && i < list.Count(); ++i)
            sameFields = indexList.Fields(i) == list.Fields(i) &&
                         ((indexList.Options(i) ^ list.Options(i)) & mtcoCaseInsensitive) == 0;
        if (sameFields) {
            TmtxFieldList searchList;
            for (int i = 0; i < list.Count(); ++i)
                searchList.Add(list.Fields(i), list.Options(i) | (indexList.Options(i) & mtcoDescending));
            int last = 0;
            found = FCurrentIndex->FindKeyPosition(key, &searchList, false, true, position, last) &&
                    position >= 0;
        } else {
            // The fallback walks the current index from position 0 and keeps the first visible
            // match. The position is therefore one in the current index's order, as with the index
            // search.
            for (TmtxReferenceList::TCursor cursor(FCurrentIndex->References(), 0); cursor.Valid();
                 cursor.Next()) {
                if (RecalcOnIndex)
                    RecalcRecord(cursor.Record());
                if (FCommon->CompareRecordKeys(key, cursor.Record(), list, 0, false, false, 0) == 0 &&
                    IsRecordVisible(cursor.Record())) {
                    position = cursor.Position();
                    found = true;
                    break;
                }
            }
        }
    } catch (...) {
        // The temporary key buffer is freed on both paths.
        FCommon->FreeRecordBuffer(key, true, false);
        throw;
    }
    FCommon->FreeRecordBuffer(key, true, false);
    if (!found)
        position = -1;
    return found;
}

bool TmtxCustomMemTable::Locate(const std::string& keyFields, const TVariant& keyValues,
                                TLocateOptions options)
{
    int position = -1;
    // LocateRecord does not move the cursor; Locate applies the position itself.
    const bool found = LocateRecord(keyFields, keyValues, options, position);
    // DoBeforeScroll runs even when nothing is found, but DoAfterScroll runs only after a move.
    DoBeforeScroll();
    SetFound(found);
    if (found) {
        FCurrentPos = position;
        ResyncView(true);
        DoAfterScroll();
    }
    return found;
}

TVariant TmtxCustomMemTable::Lookup(const std::string& keyFields, const TVariant& keyValues,
                                    const std::string& resultFields)
{
    int position = -1;
    // Options 0 means an exact, case-sensitive match.
    const bool found = LocateRecord(keyFields, keyValues, 0, position);
    SetFound(found);
    if (!found)
        return TVariant();
    TmtxCommon::TGuard guard(FCommon);
    PmtxRecord record = FCurrentIndex->References().At(position);
    RecalcRecord(record);
    // The cursor does not move. FWorkRecord points at the found record only while the result
    // fields are read, and is restored on either path.
    PmtxRecord old = FWorkRecord;
    FWorkRecord = record;
    TVariant result;
    try {
        const std::vector<std::string> names = ExtractFieldNames(resultFields);
        // One field name gives a scalar result; several give an array in the order named.
        if (names.size() == 1) {
            result = FieldByName(names[0])->AsVariant();
        } else {
            std::vector<TVariant> values;
            for (const std::string& name : names)
                values.push_back(FieldByName(name)->AsVariant());
            result = TVariant(values);
        }
    } catch (...) {
        FWorkRecord = old;
        throw;
    }
    FWorkRecord = old;
    return result;
}

// ---- master/detail ----

void TmtxCustomMemTable::SetMasterSource(TDataSource* source)
{
    // Raises SCircularDataLink when the table is already linked to the source.
    if (source && IsLinkedTo(source))
        throw EDatabaseError(SCircularDataLink);
    FMasterLink.SetDataSource(source);
}

void TmtxCustomMemTable::SetMasterFields(const std::string& names)
{
    FMasterLink.SetFieldNames(names);
    // New master fields take effect at once on an open, linked table.
    if (Active() && FMasterLink.Active())
        MasterChanged();
}

void TmtxCustomMemTable::SetDetailFields(const std::string& names)
{
    FDetailFields = names;
    // The detail list is built on the table's fields, so it can be built only while the table is
    // active.
    if (Active())
        BuildDetailFieldList();
}

void TmtxCustomMemTable::BuildDetailFieldList()
{
    FDetailFieldList.Clear();
    if (!FDetailFields.empty())
        BuildFieldList(FDetailFieldList, FDetailFields);
}

const TmtxFieldList& TmtxCustomMemTable::MatchList() const
{
    // Detail fields, when given, override the current index's key fields for matching against the
    // master.
    return FDetailFieldList.Count() > 0 ? FDetailFieldList : FKeyFieldList;
}

bool TmtxCustomMemTable::MasterLinkActive() const
{
    return FMasterLinkEnabled && FMasterLink.DataSource() && !FMasterLink.FieldNames().empty() &&
           MatchList().Count() > 0;
}

bool TmtxCustomMemTable::MatchesMasterKey(PmtxRecord record)
{
    // Only as many fields as the master link has are compared, so a match list longer than the
    // master fields matches on a prefix.
    return FCommon->CompareRecordKeys(FKeyBuffers[kbMaster], record, MatchList(),
                                      static_cast<int>(FMasterLink.Fields().size()), false, false, 0) == 0;
}

void TmtxCustomMemTable::MasterChanged()
{
    // While the table is opening, MasterChanged returns without doing anything.
    if (!Active() || State() == dsOpening)
        return;
    const std::vector<TField*>& fields = FMasterLink.Fields();
    const TmtxFieldList& match = MatchList();
    if (fields.empty() || match.Count() == 0)
        return;
    std::vector<TVariant> values;
    // The master values are read before the master key buffer is reset. At most one value is read
    // per match field.
    for (size_t i = 0; i < std::min(fields.size(), static_cast<size_t>(match.Count())); ++i)
        values.push_back(fields[i]->AsVariant());
    PmtxRecord buffer = KeyBuffer(kbMaster);
    FCommon->ReleaseOwnOutsideValues(buffer);
    FCommon->InitRecordBuffer(buffer);
    const bool modified = Modified();
    const TDataSetState old = SetTempState(dsSetKey);
    FEditedKeyBuffer = buffer;
    try {
        for (size_t i = 0; i < values.size(); ++i)
            match.Fields(static_cast<int>(i))->SetAsVariant(values[i]);
    } catch (...) {
        FEditedKeyBuffer = nullptr;
        RestoreState(old);
        SetModified(modified);
        throw;
    }
    FEditedKeyBuffer = nullptr;
    RestoreState(old);
    SetModified(modified);
    CheckBrowseMode();
    // The view goes back to its first record under the new master key.
    First();
}

void TmtxCustomMemTable::MasterDisabled()
{
    if (Active() && State() != dsOpening)
        First();
}
