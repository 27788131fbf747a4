#include "host/HostSelfKinds.h"

#include "host/HostDatabase.h"

void HostSchemaStepSelfKinds(THostDatabase& db) {
  db.Execute(R"(ALTER TABLE SelfBasicData ADD COLUMN "select" INTEGER NOT NULL DEFAULT 0)");
  // A deleted 剂型 record that no list may show, and a 产地 whose first
  // character's trail byte is "A" (0x41): a search for "A" must not find it.
  db.Execute("insert into SelfBasicData(SelfBtID, sTypeid, Parid, FullName, UserCode, PyCode, Field1, sSonnum,"
             " deleted) values (100001, '00003', '00000', ?1, 'YSC', 'YSC', '', 0, 1),"
             " (100002, '00003', '00000', ?2, 'YX', 'yx', '', 0, 0)",
             {Variant(String("已删剂型")), Variant(String("圓形"))});
}
