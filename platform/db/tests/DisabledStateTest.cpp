// Links hear when a dataset's controls become disabled and enabled again,
// past the disabled state, before the held-back event.
#include <gtest/gtest.h>

#include "platform/db/ClientDataSet.h"

namespace {

// Each callback appends one line, so Events keeps the exact call order. DataEvent logs the state
// change before passing the event to the base class, which puts that line ahead of anything the
// base does in response.
class TRecordingLink : public TDataLink {
 public:
  std::vector<String> Events;

 protected:
  void DataEvent(TDataEvent AEvent, intptr_t AInfo) override {
    if (AEvent == TDataEvent::deDisabledStateChange) Events.push_back("disabled " + std::to_string(AInfo));
    TDataLink::DataEvent(AEvent, AInfo);
  }
  void DataSetChanged() override { Events.push_back("changed"); }
  void DataSetScrolled(Integer) override { Events.push_back("scrolled"); }
};

}  // namespace

TEST(DataSetControls, LinksHearTheDisabledStateAroundTheHeldBackEvent) {
  auto ds = MakeOwned<TClientDataSet>();
  ds->FieldDefs().Add("ID", TFieldType::ftInteger);
  ds->CreateDataSet();
  ds->AppendRecord({Variant(int32_t(1))});
  ds->AppendRecord({Variant(int32_t(2))});
  auto src = MakeOwned<TDataSource>();
  src->SetDataSet(ds.get());
  TRecordingLink link;
  link.SetDataSource(src.get());
  // Drops whatever attaching the source recorded, so the lists below start at DisableControls.
  link.Events.clear();

  ds->DisableControls();
  ds->DisableControls();  // nested: said once
  ds->First();
  // Two disables are open, so this one only takes the nesting from 2 to 1: the event from First
  // stays held and nothing new is logged.
  ds->EnableControls();
  EXPECT_EQ(link.Events, (std::vector<String>{"disabled 1"}));
  ds->EnableControls();
  EXPECT_EQ(link.Events, (std::vector<String>{"disabled 1", "disabled 0", "changed"}));

  // A closed dataset says nothing.
  ds->Close();
  // Cleared after Close, so that notices from closing are not counted.
  link.Events.clear();
  ds->DisableControls();
  ds->EnableControls();
  EXPECT_TRUE(link.Events.empty());
  link.SetDataSource(nullptr);
}

TEST(DataSetControls, RecordNumbersAndFilterTextAreTheClientDatasets) {
  auto cds = MakeOwned<TClientDataSet>();
  EXPECT_TRUE(cds->RecNoPositions());
  EXPECT_TRUE(cds->EvaluatesFilterText());
}
