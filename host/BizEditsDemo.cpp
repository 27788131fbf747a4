// "bizcontrols-edits": the business inputs side by side - a button edit
// normal, focused (in its focus colour), disabled (its caption live),
// flat and with the red required mark; a labelled combo box, a caption
// and value label and a check-box tree.
#include "bizcontrols/rkbasiccomponent.h"
#include "host/RenderForms.h"

namespace {

TRKLabelBtnEdit* DemoEdit(TForm* form, Integer top, const char* caption, const char* text) {
  auto* edit = PlaceDemoControl<TRKLabelBtnEdit>(form, form, 90, top, 150, 21);
  edit->SetCaption(caption);
  edit->SetText(text);
  return edit;
}

TCustomForm* MakeBizEditsDemo(Integer clientWidth, Integer clientHeight) {
  TForm* form = NewDemoForm("业务输入", clientWidth, clientHeight, 480, 250);
  DemoEdit(form, 12, "编码", "0001");
  auto* focused = DemoEdit(form, 42, "名称", "阿莫西林胶囊");
  focused->SetFocusColor(TColor(0x80FFFF));
  auto* disabled = DemoEdit(form, 72, "备注", "不可修改");
  disabled->SetEnabled(false);
  auto* flat = DemoEdit(form, 102, "地址", "北京路 12 号");
  flat->SetFlat(true);
  flat->SetButtonLineColor(clBlack);
  auto* starred = DemoEdit(form, 132, "单位", "");
  starred->SetDisplayStar(true);
  auto* combo = PlaceDemoControl<TRKLabelComBox>(form, form, 90, 162, 150, 21);
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  combo->SetCaption("类型");
  for (const char* item : {"普通格式", "会计格式", "末尾补零式"}) combo->Items()->Add(item);
  combo->SetItemIndex(1);
  auto* label = PlaceDemoControl<TRKLabelLabel>(form, form, 90, 196, 150, 12);
  label->SetLabelCaption("单号");
  label->SetLabelText("001");
  auto* tree = PlaceDemoControl<TrkCheckBoxTreeView>(form, form, 270, 12, 200, 196);
  TTreeNode* sales = tree->Items()->AddChild(nullptr, "销售");
  tree->SetNodePar(sales);
  TTreeNode* retail = tree->Items()->AddChild(sales, "零售单");
  tree->SetNodeChecked(retail, true);
  tree->SetNodeChecked(tree->Items()->AddChild(sales, "零售退货单"), false);
  tree->FullExpand();
  form->SetActiveControl(focused->Edit());
  return form;
}

}  // namespace

void RegisterBizEditsDemo() { RegisterRenderForm("bizcontrols-edits", &MakeBizEditsDemo); }
