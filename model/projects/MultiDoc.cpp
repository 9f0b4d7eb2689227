#include "projects/MultiDoc.h"

#include "Ports.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "outline/ViewSet.h"

bool TMultiDoc::RecordDeletion(TViewSet& viewSet, TMemClient& client, const std::string& key)
{
    TmtxMemTable& table = client.Table();
    if (table.RecordCount() == 0 || table.Fields(2)->AsString() != key)
        return false;
    TMemClient* controls =
        viewSet.Tables ? viewSet.Tables->ClientByName(UProblemDomain::kControlsClient) : nullptr;
    if (!controls)
        throw Exception(std::string("The project has no table ") + UProblemDomain::kControlsClient);
    TmtxMemTable& records = controls->Table();
    const std::string sk3 = MakeUniqueKey("", controls, viewSet.ExceptionSet);
    records.Append();
    try {
        records.FieldByName("SK1")->SetAsString(EnsureSK1Key(""));
        records.FieldByName("SK2")->SetAsString(EnsureSK2Key(""));
        records.FieldByName("SK3")->SetAsString(sk3);
        records.FieldByName("SK6")->SetAsString(UserId().CurrentUserId());
        records.FieldByName("ControlClient")->SetAsString(client.Name());
        records.FieldByName("ControlSK3")->SetAsString(key);
        records.FieldByName("ControlStatus")->SetAsString(UMultiDoc::kDeleted);
        records.Post();
    } catch (...) {
        records.Cancel();
        throw;
    }
    table.Delete();
    return true;
}
