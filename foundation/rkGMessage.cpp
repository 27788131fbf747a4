/*
 * Shows message boxes and a modal one-line input dialog whose controls are laid out at run time.
 * GetInputStr loops over RKInputQuery, which measures the form's font through GetAveCharSize and
 * scales its layout with MulDiv, so the dialog grows with the font. The caller's string is written
 * only once a text is accepted.
 */
#include "foundation/rkGMessage.h"

#include "foundation/rkConst.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The system's MulDiv: a * b / c rounded half away from zero.
Integer MulDiv(Integer a, Integer b, Integer c) {
  // The product is taken in 64 bits because it can exceed the Integer range before the division
  // brings it back.
  int64_t p = int64_t(a) * b;
  // Half the divisor is added away from zero because the division truncates: 7 * 50 / 4 is 87.5,
  // and (350 + 2) / 4 gives 88; -350 gives -88. Expects a positive c.
  int64_t q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return Integer(q);
}

}  // namespace

void KaiFaTip(const String& text) {
  if (VERSION_OF_DEV) SelfMessage(text, "开发提示", sInfo);
}

bool AssertDev(bool condition, const String& text) {
  if (VERSION_OF_DEV && !condition) SelfMessage(text, "开发提示", sInfo);
  return condition;
}

bool AssertCust(bool condition, const String& text) {
  if (!condition) SelfMessage(text, "提示", sInfo);
  return condition;
}

void GetAveCharSize(TCanvas* canvas, TPoint& size) {
  String letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += c;
  for (char c = 'a'; c <= 'z'; ++c) letters += c;
  TSize s = canvas->TextExtent(letters);
  size.X = s.cx / 52;
  size.Y = s.cy;
}

bool RKInputQuery(const String& ACaption, const String& APrompt, String& AValue, Integer AMaxLength) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  TOwned<TCanvas> canvas = MakeOwned<TCanvas>();
  canvas->Font()->Assign(form->Font());
  TPoint units;
  GetAveCharSize(canvas.get(), units);
  form->SetBorderStyle(TFormBorderStyle::bsDialog);
  form->SetCaption(ACaption);
  // Sizes are given in quarters of the average letter width and eighths of the letter height: with
  // units.X at 7, a width of 180 becomes 1260 / 4 = 315 pixels.
  form->SetClientWidth(MulDiv(units.X, 180, 4));
  form->SetClientHeight(MulDiv(units.Y, 63, 8));
  form->SetPosition(TPosition::poScreenCenter);

  auto* prompt = Create<TLabel>(form.get());
  prompt->SetParent(form.get());
  prompt->SetCaption(APrompt);
  prompt->SetLeft(MulDiv(units.X, 8, 4));
  prompt->SetTop(MulDiv(units.Y, 8, 8));
  prompt->SetWidth(prompt->Width() + 30);

  auto* edit = Create<TEdit>(form.get());
  edit->SetParent(form.get());
  edit->SetLeft(prompt->Left());
  edit->SetTop(MulDiv(units.Y, 19, 8));
  edit->SetWidth(MulDiv(units.X, 164, 4));
  edit->SetMaxLength(AMaxLength >= 1 ? AMaxLength : 255);
  edit->SetText(AValue);
  edit->SelectAll();

  Integer buttonTop = MulDiv(units.Y, 41, 8);
  Integer buttonWidth = MulDiv(units.X, 50, 4);
  Integer buttonHeight = MulDiv(units.Y, 14, 8);
  auto* ok = Create<TButton>(form.get());
  ok->SetParent(form.get());
  ok->SetCaption("确定");
  ok->SetModalResult(mrOk);
  ok->SetDefault(true);
  ok->SetBounds(MulDiv(units.X, 38, 4), buttonTop, buttonWidth, buttonHeight);
  auto* cancel = Create<TButton>(form.get());
  cancel->SetParent(form.get());
  cancel->SetCaption("取消");
  cancel->SetModalResult(mrCancel);
  cancel->SetCancel(true);
  cancel->SetBounds(MulDiv(units.X, 92, 4), buttonTop, buttonWidth, buttonHeight);

  if (form->ShowModal() != mrOk) return false;
  AValue = edit->Text();
  return true;
}

bool GetInputStr(const String& APrompt, const String& AFieldName, String& AValue, Integer AMaxLength,
                 bool ACheckSpecial, bool AAllowEmpty) {
  // The working copy carries a refused entry into the next round for correction, and leaves AValue
  // unchanged if the user then cancels.
  String text = AValue;
  for (;;) {
    if (!RKInputQuery("请输入", APrompt, text, AMaxLength)) return false;
    String special;
    // Trim serves only this test; an accepted text keeps its outer blanks.
    if (!AAllowEmpty && Trim(text).empty()) {
      SelfMessage(AFieldName + "不能为空，请重新输入", "错误", sError);
      continue;
    }
    if (ACheckSpecial && haveSpecialChar(text, special)) {
      SelfMessage(AFieldName + "不能包含特殊字符【" + special + "】，请重新输入", "错误", sError);
      continue;
    }
    // Skipped for a limit of 0 or less, though the dialog then still sets 255 on the edit.
    if (AMaxLength > 0 && AMaxLength < Length(text)) {
      SelfMessage(AFieldName + "长度不能超过" + IntToStr(AMaxLength) + "个字符，请重新输入", "错误",
                       sError);
      continue;
    }
    AValue = text;
    return true;
  }
}
