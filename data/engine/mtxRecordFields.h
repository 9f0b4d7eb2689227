#pragma once
// TmtxRecordFields: reads a chosen set of fields of a store's records in one pass. A reader that
// takes many fields of every record (a project load makes an item of each row) would otherwise
// ask the store for each field's slot on its own, and each ask finds the record's layout again.
// Here the slots of the compact layout (mtxMemTableStore.h gives it) are taken from the store once
// per store layout, and a record's values are found from its head alone:
//   kind of field (compact)    where its value is
//   held inside, fixed         Data + offset: null byte + value of the field's width
//   variable text              Data + offset: a RefWidth reference to its run (2, text, 0), 0
//                              when null; a shared run (top bit) is asked of the store
//   held outside               Data + offset: null byte + uint32 (2: a cell at Data + it holding
//                              the value's address; 3: the value at the record + it; 0 empty)
// Records of the full layout are read at their fixed offsets (fields held inside) or through the
// store (fields held outside). Compressed values and anything the slots do not explain are read
// through TmtxCommon::FieldValue, which gives the same values.
//
// The values read directly are checked against the store's own on the first compact records read
// (every record in builds with assertions): a store whose records read otherwise is read through
// FieldValue from then on.
//
// REQUIRES: the store's layout stays as it was when the reader was made; the fields belong to
// a table of the store. Reading takes no lock: the caller holds the records steady (the
// user-interface thread reading its own tables, or under TmtxCommon::TGuard). Not thread-safe.

#include "mtxMemTableStore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TField;

class TmtxRecordFields
{
public:
    // One field's value in a record: null (Present false, Length 0), else the bytes of the value
    // as FieldValue gives them (a text without its terminator, an integer's 4 bytes). Bytes stay
    // valid until the record changes or the next Read.
    struct TValue {
        const uint8_t* Bytes = nullptr;
        int Length = 0;
        bool Present = false;

        std::string_view Text() const
        {
            return Present
                       ? std::string_view(reinterpret_cast<const char*>(Bytes), static_cast<size_t>(Length))
                       : std::string_view();
        }
        // An integer field's value; 0 when null or not 4 bytes.
        int32_t Integer() const;
    };

    // The fields are read in the order given; a null field pointer reads as null.
    TmtxRecordFields(const TmtxCommon& store, std::vector<const TField*> fields);

    int Count() const { return static_cast<int>(FFields.size()); }
    // values[k] := the value of field k in the record (Count() entries); all null for no record.
    void Read(PmtxRecord record, TValue* values) const;
    // The compact records are read from their slots directly (not yet disproved by a check).
    bool ReadsCompactDirectly() const { return FCompactDirect; }

private:
    enum TKind : uint8_t { kNone, kFixed, kVariable, kOutside, kStoreOnly };
    struct TSlot {
        const TField* Field = nullptr;
        int No = 0;
        int Width = 0;         // value bytes of a field held inside
        int Offset = 0;        // compact: offset from Data of the slot or reference
        int FullOffset = 0;    // full layout: offset from Data of the slot (fields held inside)
        TKind Compact = kNone; // how a compact record holds it
        TKind Full = kNone;    // how a record of the full layout holds it (kFixed or kStoreOnly)
        bool Text = false;     // a String: its length stops at the terminator
    };

    // A field read directly from a compact record: its place among the values, its slot's
    // offset from Data, its width and whether it is a String.
    struct TDirect {
        int Index = 0;
        int Offset = 0;
        int Width = 0;
        bool Text = false;
    };

    void BuildCompact();
    void ReadCompact(PmtxRecord record, TValue* values) const;
    void ReadFull(PmtxRecord record, TValue* values) const;
    void ReadThroughStore(PmtxRecord record, const TSlot& slot, TValue& value) const;
    // The slots taken from the store are where it finds the fields in the record.
    bool SlotsHold(PmtxRecord record) const;
    // The values read directly are the ones FieldValue gives; false (and the direct reading of
    // compact records ends) when some differ.
    bool Check(PmtxRecord record, const TValue* values) const;

    const TmtxCommon& FStore;
    std::vector<TSlot> FFields;
    // The fields of a compact record by how it holds them (kNone: no field, read as null).
    std::vector<TDirect> FFixed, FVariable, FOutside;
    std::vector<int> FThroughStore, FNone;
    int FRefWidth = 2;
    mutable bool FCompactDirect = false;
    mutable int FChecksLeft = 0;
    mutable std::vector<std::string> FScratch; // one per field, for decompressed values
};
