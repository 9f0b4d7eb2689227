#include "outline/ItemRows.h"

#include "UtlStr.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "richtext/UtlWP.h"

namespace
{

bool IsYes(const TField* field)
{
    return field->AsString() == "Y";
}

int32_t Number(const TField* field)
{
    return UtlStr::StrToIntDef(field->AsString(), 0);
}

void ReadKeys(const TField* field, TSortedStrings& keys)
{
    keys.Clear();
    if (field->IsNull())
        return;
    for (const std::string& key : UtlWP::BlobToStrings(*field))
        keys.Add(key);
}

} // namespace

TNoteHdrReader::TNoteHdrReader(TmtxMemTable& table)
    : FSK1(table.FieldByName("NoteHdrSK1")), FSK2(table.FieldByName("NoteHdrSK2")),
      FSK3(table.FieldByName("NoteHdrSK3")), FSK4(table.FieldByName("NoteHdrSK4")),
      FViewSK1(table.FieldByName("ViewHdrSK1")), FViewSK3(table.FieldByName("ViewHdrSK3")),
      FParent(table.FieldByName("Parent_SK3")), FChildIndex(table.FieldByName("ChildIndex")),
      FTreeIndex(table.FieldByName("TreeIndex")), FTreeLevel(table.FieldByName("TreeLevel")),
      FTreeText(table.FieldByName("TreeText")), FLocation(table.FieldByName("Location")),
      FLocInclude(table.FieldByName("LocInclude")), FLocExclude(table.FieldByName("LocExclude")),
      FLocSubdirs(table.FieldByName("LocSubdirs")), FLocLocking(table.FieldByName("LocLocking")),
      FPageBreak(table.FieldByName("PageBreak")), FAutoTrim(table.FieldByName("AutoTrim")),
      FNoAudit(table.FieldByName("NoAudit")), FNoSearch(table.FieldByName("NoSearch")),
      FLandscape(table.FieldByName("Landscape")), FReadOnly(table.FieldByName("ReadOnly")),
      FHeader(table.FieldByName("Header")), FIncludeAllCells(table.FieldByName("IncludeAllCells")),
      FUseAsTemplate(table.FieldByName("UseAsTemplate")), FLocAddresses(table.FieldByName("LocAddresses")),
      FWebAddresses(table.FieldByName("WebAddresses")), FDocAddresses(table.FieldByName("DocAddresses")),
      FEmlAddresses(table.FieldByName("EmlAddresses"))
{
}

TSubdoc* TNoteHdrReader::ReadItem(TView& view) const
{
    // The row's own key replaces the one AddItem would make, so none is made.
    TSubdoc* item = view.Items.Include(std::make_unique<TSubdoc>(FTreeText->AsString(), &view));
    item->NoteHdrSK1 = FSK1->AsString();
    item->StampModified(FSK2->AsString());
    item->NoteHdrSK3 = FSK3->AsString();
    item->NoteHdrSK4 = FSK4->AsString();
    item->ViewHdrSK1 = FViewSK1->AsString();
    item->ViewHdrSK3 = FViewSK3->AsString();
    item->Parent_SK3 = FParent->AsString();
    item->ChildIndex = Number(FChildIndex);
    item->TreeIndex = Number(FTreeIndex);
    item->TreeLevel = Number(FTreeLevel);
    item->SetLocation(UtlStr::Trim(FLocation->AsString()));
    item->LocInclude = FLocInclude->AsString();
    item->LocExclude = FLocExclude->AsString();
    item->LocSubdirs = FLocSubdirs->AsString() == "SUBDIR";
    item->LocLocking = FLocLocking->AsString() == "LOCKED";
    item->PageBreak = IsYes(FPageBreak);
    item->AutoTrim = IsYes(FAutoTrim);
    item->NoAudit = IsYes(FNoAudit);
    item->NoSearch = IsYes(FNoSearch);
    item->Landscape = IsYes(FLandscape);
    item->ReadOnly = IsYes(FReadOnly) || (view.ViewSet && view.ViewSet->ReadOnly);
    item->Header = IsYes(FHeader);
    item->IncludeAllCells = IsYes(FIncludeAllCells);
    item->UseAsTemplate = IsYes(FUseAsTemplate);
    ReadKeys(FLocAddresses, item->LocAddresses);
    ReadKeys(FWebAddresses, item->WebAddresses);
    ReadKeys(FDocAddresses, item->DocAddresses);
    ReadKeys(FEmlAddresses, item->EmlAddresses);
    return item;
}
