// The "formula" demo form of kelohost render: the formula column dialog of
// a new column over six operand columns, the edited one without a button,
// a formula in the memo with the caret after it.
#include "bizcontrols/RkExpress.h"
#include "bizcontrols/RkExpressSetUnitNew.h"
#include "host/RenderForms.h"
#include "platform/ui/Memo.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Fills parallel string lists, opens the dialog from them, then shows and focuses it before
// handing it to the caller. Both size arguments are ignored.
TCustomForm* MakeFormulaDemo(Integer, Integer) {
  TOwned<TStringList> vars = MakeOwned<TStringList>(), caps = MakeOwned<TStringList>(),
                      visible = MakeOwned<TStringList>(), numbers = MakeOwned<TStringList>(),
                      names = MakeOwned<TStringList>();
  // One row feeds the same index of four lists, so an operand's entries stay aligned: index 3 is
  // 【Total】, 【金额】, "0" and "-1".
  struct Operand {
    const char* var;
    const char* cap;
    const char* visible;
    const char* number;
  };
  for (const Operand& o : {Operand{"【Qty】", "【数量】", "1", "-1"}, Operand{"【Price】", "【单价】", "1", "-1"},
                           Operand{"【TaxPrice】", "【含税单价】", "1", "-1"}, Operand{"【Total】", "【金额】", "0", "-1"},
                           Operand{"【Discount】", "【折扣】", "1", "-1"}, Operand{"【TaxRate】", "【税率】", "1", "-1"},
                           Operand{"【Spmc】", "【商品名称】", "1", "0"}, Operand{"【Memo】", "【备注】", "1", "0"}}) {
    vars->Add(o.var);
    caps->Add(o.cap);
    visible->Add(o.visible);
    numbers->Add(o.number);
  }
  names->Add("金额");
  // Captions go in before variables, the reverse of the row order above; the formula itself is
  // written with the variables, 【Qty】 rather than 【数量】.
  TRkExpreeeSetFormNew* form = CreateExpressForm(nullptr, names.get(), caps.get(), TNotifyEvent(), vars.get(),
                                                 visible.get(), numbers.get(), "IF(【Qty】>0,【Qty】*【Price】,0)",
                                                 "含税金额", 383, true, true);
  // Until the return the caller has no pointer to the form, so a failure here must free it before
  // rethrowing.
  try {
    form->SetLeft(0);
    form->SetTop(0);
    form->Show();
    Application->ProcessMessages();
    form->RkExpressSet1->Memo()->SetFocus();
    // A selection start equal to the text length puts the caret behind the last character.
    form->RkExpressSet1->Memo()->SetSelStart(Length(form->RkExpressSet1->Memo()->Text()));
    Application->ProcessMessages();
  } catch (...) {
    form->Free();
    throw;
  }
  return form;
}

}  // namespace

// Passes just the function's address; no dialog is built at registration.
void RegisterFormulaDemo() { RegisterRenderForm("formula", &MakeFormulaDemo); }
