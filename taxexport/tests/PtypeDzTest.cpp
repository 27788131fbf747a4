// The export form shown and driven through the system layer's input against
// the host stand-in's demo bills.
#include <gtest/gtest.h>

#include "platform/os/Files.h"
#include "platform/ui/ShellApi.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "taxexport/tests/FormsFixture.h"
#include "taxexport/uPtypeDz.h"

using namespace formtest;

namespace {

class PtypeDzForm : public HostFormTest {
 protected:
  void SetUp() override {
    HostFormTest::SetUp();
    DeleteFile(TPtypeDz::ConfigFileName());
  }
  void TearDown() override {
    Form.reset();
    DeleteFile(TPtypeDz::ConfigFileName());
    HostFormTest::TearDown();
  }
  TPtypeDz* Open() {
    Form.reset(Create<TPtypeDz>(nullptr));
    Form->Show();
    Application->ProcessMessages();
    return Form.get();
  }
  void Click(TControl* c, Integer dx = 5, Integer dy = 5) {
    TPoint o = c->ClientOriginInForm();
    Form->PerformInput(TDriverStep::ClickAt(o.X + dx, o.Y + dy).Action);
    Application->ProcessMessages();
  }
  TOwned<TPtypeDz> Form;
};

}  // namespace

TEST_F(PtypeDzForm, Smoke) {
  TPtypeDz* f = Open();
  printf("bills=%d lines=%d main=%d detail=%d src=%d create=%d\n", f->MainGrid->GetDataRowCount(),
         f->DetailGrid->GetDataRowCount(), f->MainGrid->Visible(), f->DetailGrid->Visible(),
         f->Rg_Source->ItemIndex(), f->Rg_Create->ItemIndex());
  for (auto& l : ScreenLines()) printf("%s\n", l.c_str());
  for (auto& b : RecordedMessageBoxes()) printf("box %s\n", GBKToUTF8(b.Text).c_str());
}
