// The host's assist-data kinds (AssistDataType, AssistDataParam) with the
// stored procedures that compute them and the stock table one of them
// reads, and the definitions object the host hands to the plug-in.
//
// Demo kinds: 1 "门店库存" (stock of the row's product at the store of a
// store edit), 2 "近期销量" (sales of the row's product from N days ago to
// today), 3 "参考进价" (defined but not offered), 7 "库存" (stock of the
// row's product over all stores; schema step of host/EditorsDemo).
//
// ExecQuery runs only procedures registered with the database, under
// their registered parameter names; an unknown procedure or parameter
// raises, naming it. Values are bound, never written into SQL. The grid's
// system parameter "@etypeid" (the operator) is a parameter of every
// assist procedure.
#pragma once

#include <vector>

#include "host/HostDatabase.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

class THostDatabase;
class TComponent;
class TParams;
class TrkAssitDataHelper;
class TBasicRecordAll_C;

// The schema step: the two definition tables, the stock table and the
// three demo kinds.
void HostSchemaStepAssist(THostDatabase& db);
// The assist procedures, registered with their parameter names.
void RegisterAssistProcs(THostDatabase& db);

class THostAssist : public TObject {
 public:
  explicit THostAssist(THostDatabase& db);

  // Fills the definitions object's lists from the two tables.
  void LoadKinds(TrkAssitDataHelper* AHelper);
  void ExecQuery(const String& AProcName, const std::vector<String>& ANames, const std::vector<Variant>& AValues,
                 TParams* AOutput);
  // Makes the definitions object, owned by AOwner, loaded and wired.
  TrkAssitDataHelper* MakeHelper(TComponent* AOwner, TBasicRecordAll_C* ARecordAll);

 private:
  THostDatabase& FDb;
  TProcCall FCall;
  bool FCallBusy = false;
  // The last procedure and names found valid, and the registrations then.
  Integer FCheckedGeneration = -1;
  String FCheckedProc;
  std::vector<String> FCheckedNames;
};
