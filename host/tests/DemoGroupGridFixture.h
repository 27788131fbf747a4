// A shown form with the product grid of module 9101 over the host's own
// services, for the tests that drive its views by input.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "host/BizGridGroupDemo.h"
#include "platform/ui/ModalDriver.h"

class DemoGroupGridTest : public testing::Test {
 protected:
  void TearDown() override {
    form.reset();
    rows.reset();
    ClearRecordedMessageBoxes();
  }
  // The grid declared by ADeclare (the demo's columns without) over ARows
  // (the demo's 60 lines without), shown.
  void ShowGrid(const std::function<void(TVmRkBandGrid*)>& ADeclare, TOwned<TClientDataSet> ARows) {
    rows = ARows ? std::move(ARows) : MakeDemoGroupRows(60);
    form.reset(ShowDemoGroupGrid(host, grid, ADeclare, rows.get()));
  }
  TgaColumn* Column(const char* AName) { return grid->FindColumnByFieldName(AName); }

  TBizGridHost host;
  TOwned<TForm> form;
  TOwned<TClientDataSet> rows;
  TVmRkBandGrid* grid = nullptr;
};
