// The business buttons, pickers and input dialogs as kelohost render draws
// them: "bizcontrols-buttons" (bit buttons normal, hovered, disabled, with
// kind glyphs; date pickers ticked, unticked under the white cover, and one
// with its calendar dropped down), "radiodlg" and "memoshow".
#include "bizcontrols/rkInputDialogs.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "host/RenderForms.h"
#include "platform/rtl/DateUtils.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Windows.h"

namespace {

TCustomForm* MakeButtonsDemo(Integer w, Integer h) {
  TForm* form = NewDemoForm("按钮与日期", w, h, 460, 330);
  auto button = [&](Integer x, Integer y, const String& caption, TBitBtnKind kind) {
    TRKBitbtn* b = Create<TRKBitbtn>(form);
    b->SetParent(form);
    b->SetBounds(x, y, 90, 28);
    b->SetKind(kind);
    b->SetCaption(caption);
    return b;
  };
  button(10, 10, "确定", TBitBtnKind::bkOK);
  TRKBitbtn* hovered = button(110, 10, "取消", TBitBtnKind::bkCancel);
  button(210, 10, "帮助", TBitBtnKind::bkHelp)->SetEnabled(false);
  TRKBitbtn* plain = button(310, 10, "打印", TBitBtnKind::bkCustom);
  TOwned<TBitmap> glyph = MakeOwned<TBitmap>();
  LoadBitmapFromResourceName(glyph.get(), "KZPRINT");
  plain->SetGlyph(glyph.get());
  TRKBitbtn* all = button(10, 50, "全部", TBitBtnKind::bkAll);
  all->SetLayout(TButtonLayout::blGlyphTop);
  all->SetHeight(40);
  button(110, 50, "重试", TBitBtnKind::bkRetry);
  button(210, 50, "关闭", TBitBtnKind::bkClose);
  button(310, 50, "忽略", TBitBtnKind::bkIgnore);

  auto picker = [&](Integer x, Integer y, TDateTime date) {
    TRKDatePicker* p = Create<TRKDatePicker>(form);
    p->SetParent(form);
    p->SetBounds(x, y, 186, 21);
    p->SetDPEnabled(true);
    p->SetDate(date);
    return p;
  };
  picker(10, 105, EncodeDate(2024, 5, 15));
  picker(210, 105, EncodeDate(2024, 5, 15))->SetChecked(false);
  TRKDatePicker* dropped = picker(10, 140, EncodeDate(2024, 5, 15));
  // Hover and drop-down come from input: the form is shown here (where
  // the render shows it) so that the input has windows to go to.
  form->SetLeft(0);
  form->SetTop(0);
  form->Show();
  TPoint p = form->ScreenToClient(dropped->Picker()->ClientToScreen(TPoint{dropped->Picker()->ClientWidth() - 5, 8}));
  form->PerformInput(TDriverStep::ClickAt(p.X, p.Y).Action);
  TPoint hp = form->ScreenToClient(hovered->ClientToScreen(TPoint{20, 10}));
  form->PerformInput(TDriverStep::MouseMove(hp.X, hp.Y).Action);
  return form;
}

TCustomForm* MakeRadioDemo(Integer, Integer) {
  return RkRadioBtnSelectForm(1, "请选择打印方式", "按单据打印,按商品汇总,\"按 日期 汇总\"", TNotifyEvent());
}

TCustomForm* MakeMemoDemo(Integer, Integer) {
  TOwned<TMemo> lines = MakeOwned<TMemo>(nullptr);
  lines->Lines()->Add("第 1 行：阿莫西林胶囊 0.25g*24粒");
  lines->Lines()->Add("第 2 行：板蓝根颗粒 10g*20袋");
  return rkMemoShowForm("导出说明", "以下商品没有税收分类编码：", lines.get(), TNotifyEvent());
}

}  // namespace

void RegisterBizButtonsDemo() {
  RegisterRenderForm("bizcontrols-buttons", &MakeButtonsDemo);
  RegisterRenderForm("radiodlg", &MakeRadioDemo);
  RegisterRenderForm("memoshow", &MakeMemoDemo);
}
