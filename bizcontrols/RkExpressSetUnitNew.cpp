/*
 * Runs the dialog in which a formula column gets its name, number kind and formula. GetExpress has
 * CreateExpressForm build and fill the form, shows it modally, then copies the results out before
 * the form is freed. The OK handler validates name and formula and leaves the dialog open on a
 * refusal; SelectOk carries the outcome back. The editor holds the formula by captions, while the
 * caller passes and receives the inner text.
 */
#include "bizcontrols/RkExpressSetUnitNew.h"

#include "bizcontrols/RkExpress.h"
#include "bizcontrols/rkGTypeDefine.h"
#include "bizcontrols/rkInputDialogs.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Memo.h"
#include "platform/ui/StdCtrls.h"

namespace {
// One entry per line of the help memo, blank entries and leading spaces included. The text is only
// displayed, so a change in the supported functions has to be entered here by hand.
constexpr const char* const RkExpressHelp[] = {
      "",
      "",
      "   条件函数说明：",
      "",
      "   逻辑函数",
      "   IF(b, x, y) 如果b为真，返回x，否则返回y",
      "  ",
      "   例如： 公司根据回款的金额给职员进行现金奖励",
      "         规则为：",
      "         回款金额大于10万，奖励百分之二",
      "         回款金额小于10万，奖励百分之一",
      "  ",
      "         if(【销售回款】>100000, 【销售回款】*0.02, 【销售回款】*0.01) ",
      "",
      "   操作符说明",
      "   AND 与关系(整数或逻辑运算均可)",
      "   OR 或关系（整数或逻辑运算均可）",
      "   NOT 取反（整数或逻辑运算均可）",
      "",
      "   数学函数",
      "   TRUNC(X: Double) 把一个浮点数转换为整数",
      "   ROUND(X: Double) 把一个浮点数转换为最接近的整数",
      "   ABS(X) 返回一个数的绝对值",
      "   FRAC(X) 返回一个浮点数的小数部份",
      "   SQRT",
      "   POWER",
      "",
      "   业务函数",
      "   SUM 返回一列的合计",
      "   MIN 返回一列的最小值",
      "   MAX 返回一列的最大值",
      "   COUNT 返回总函数",
      "   AVERAGE 返回一列的平均值",
};
}  // namespace

std::vector<String> ExpressHelpLines() { return std::vector<String>(std::begin(RkExpressHelp), std::end(RkExpressHelp)); }

TRkExpreeeSetFormNew::TRkExpreeeSetFormNew(TComponent* AOwner)
    : TForm(AOwner), FNameList(MakeOwned<TStringList>()) {}

TRkExpreeeSetFormNew::~TRkExpreeeSetFormNew() = default;

// Creates the controls and stores them in the form's fields. ARoot must be a TRkExpreeeSetFormNew,
// as the cast is unchecked. CreateExpressForm uses these fields right after creating the form.
void TRkExpreeeSetFormNew::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TRkExpreeeSetFormNew*>(ARoot);
  f->SetCaption("公式字段设置");
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->SetClientWidth(416);
  f->SetClientHeight(533);
  f->SetPosition(TPosition::poScreenCenter);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);
  f->OnShow = TNotifyEvent(f, &TRkExpreeeSetFormNew::FormShow);

  f->GroupBox2 = AReader.Read<TGroupBox>("GroupBox2");
  f->GroupBox2->SetParent(f);
  f->GroupBox2->SetBounds(0, 0, 416, 44);
  f->GroupBox2->SetAlign(TAlign::alTop);
  f->Label1 = AReader.Read<TLabel>("Label1");
  f->Label1->SetParent(f->GroupBox2);
  f->Label1->SetBounds(8, 18, 48, 12);
  f->Label1->Font()->SetName("新宋体");
  f->Label1->Font()->SetSize(9);
  f->Label1->SetCaption("字段名称");
  f->edtFieldName = AReader.Read<TEdit>("edtFieldName");
  f->edtFieldName->SetParent(f->GroupBox2);
  f->edtFieldName->SetBounds(62, 14, 130, 20);
  f->edtFieldName->SetMaxLength(20);
  f->cmbNumberType = AReader.Read<TRKLabelComBox>("cmbNumberType");
  f->cmbNumberType->SetParent(f->GroupBox2);
  f->cmbNumberType->SetBounds(268, 14, 130, 20);
  f->cmbNumberType->SetStyle(TComboBoxStyle::csDropDownList);
  f->cmbNumberType->SetCaption("字段类型");
  f->cmbNumberType->SetLabelSpacing(3);
  f->cmbNumberType->SetReturnNextCom(true);

  f->RkExpressSet1 = AReader.Read<TRkExpressSet>("RkExpressSet1");
  f->RkExpressSet1->SetParent(f);
  f->RkExpressSet1->SetBounds(6, 48, 401, 425);
  f->RkExpressSet1->SetVarbtnWidth(66);
  f->RkExpressSet1->SetCalcbtnWidth(40);
  // No variables are listed yet, so this only sets the row length used when CreateExpressForm
  // fills the lists.
  f->RkExpressSet1->SetVarbtnCount(5);
  f->RkExpressSet1->SetCaption("单据公式设置");

  f->GroupBox1 = AReader.Read<TGroupBox>("GroupBox1");
  f->GroupBox1->SetParent(f);
  // The group ends at 478 + 55 = 533, the client height, and the editor above ends at 48 + 425 =
  // 473.
  f->GroupBox1->SetBounds(0, 478, 416, 55);
  f->GroupBox1->SetAlign(TAlign::alBottom);
  auto button = [&](const char* name, Integer left, Integer width, const char* caption) {
    auto* b = AReader.Read<TRKBitbtn>(name);
    b->SetParent(f->GroupBox1);
    b->SetBounds(left, 18, width, 25);
    b->SetCaption(caption);
    return b;
  };
  f->btnHelpView = button("btnHelpView", 12, 120, "条件公式设置说明");
  f->btnHelpView->OnClick = TNotifyEvent(f, &TRkExpreeeSetFormNew::btnHelpViewClick);
  f->btnOK = button("btnOK", 238, 75, "确定");
  f->btnOK->OnClick = TNotifyEvent(f, &TRkExpreeeSetFormNew::btnOKClick);
  f->btnCancel = button("btnCancel", 326, 75, "取消");
  f->btnCancel->OnClick = TNotifyEvent(f, &TRkExpreeeSetFormNew::btnCancelClick);

  // This memo stays hidden and only holds the help text that the help button passes to rkMemoShow.
  f->Memo1 = AReader.Read<TMemo>("Memo1");
  f->Memo1->SetParent(f);
  f->Memo1->SetBounds(140, 200, 185, 89);
  f->Memo1->SetVisible(false);
  f->Memo1->SetReadOnly(true);
  for (const String& line : ExpressHelpLines()) f->Memo1->Lines()->Add(line);
}

void TRkExpreeeSetFormNew::FormShow(TObject*) {
  // The hook may be empty. CreateExpressForm has already called it once for the form, so it must
  // tolerate a second run.
  if (FONRKShow) FONRKShow(this);
}

void TRkExpreeeSetFormNew::btnOKClick(TObject*) {
  auto refuse = [](const char* text) { SelfMessage(text, "提示", TMsgStype::sInfo); };
  const String name = Trim(edtFieldName->Text());
  // Only a new column has its name tested, because the name box is disabled for an existing one.
  if (FisNew) {
    // An empty name starts out as taken, which skips the search and leads to the shared message.
    bool taken = name.empty();
    for (Integer i = 0; i < FNameList->Count() && !taken; ++i) taken = AnsiSameText(FNameList->Get(i), name);
    if (taken) return refuse("已经有相同的字段名，或字段名为空！");
    Extended number = 0;
    if (TryStrToFloat(name, number)) return refuse("字段名称，不能为数值！");
    // None of these bytes can be the trail byte of a double-byte character.
    if (name.find_first_of("%()';") != String::npos)
      return refuse("字段名称，不能包含特殊符号，如括号，百分号等。");
  }
  const String display = RkExpressSet1->Express();
  // An empty formula is refused only while the number kind can be changed; otherwise it passes and
  // skips the parse below.
  if (cmbNumberType->Enabled() && display.empty()) return refuse("公式不能为空！");
  if (display.find('\'') != String::npos) return refuse("公式中不能包含单引号！");
  const String inner = RkExpressSet1->InnerExpress();
  // The byte search is sound because GBK trail bytes start above "=". It also rules out ">=" and
  // "<=".
  if (inner.find('=') != String::npos) return refuse("公式中不能包含等号！");
  // Compares the complete formula with the name, ignoring case, so "a" is refused for column "a"
  // but "a+1" goes on to the later checks.
  if (AnsiSameText(inner, name)) return refuse("公式不能自引用！");
  if (display == "()") return refuse("公式无效！");
  // Rewrites the memo from the inner text, so internal names typed by hand appear as captions
  // during the check. The user's own wording is put back afterwards.
  RkExpressSet1->SetInnerExpress(inner);
  bool ok = false;
  try {
    // The order matters: an empty or unchanged formula never reaches CheckPress, so it also skips
    // the test for forbidden variables. A change in letter case alone counts as unchanged.
    ok = inner.empty() || AnsiSameText(inner, FPreExpress) || RkExpressSet1->CheckPress();
  } catch (...) {
    // CheckPress handles only EExpression itself; on any other exception the user's text is
    // restored before it travels on.
    RkExpressSet1->SetExpress(display);
    throw;
  }
  RkExpressSet1->SetExpress(display);
  // Without a modal result the dialog stays open for another try.
  if (!ok) return;
  SelectOk = true;
  SetModalResult(mrOk);
}

void TRkExpreeeSetFormNew::btnCancelClick(TObject*) {
  // The edited text is not reset, and GetExpress still copies it out, so callers must look at the
  // result before using the values.
  SelectOk = false;
  SetModalResult(mrCancel);
}

void TRkExpreeeSetFormNew::btnHelpViewClick(TObject*) { rkMemoShow("条件公式设置说明", String(), Memo1, FONRKShow); }

TRkExpreeeSetFormNew* CreateExpressForm(TvqExprCalculator* ACalculator, TStrings* ANameList, TStrings* ACapList,
                                        TNotifyEvent AOnShow, TStrings* AVarList, TStrings* AVisibleList,
                                        TStrings* AIsNumberList, const String& AExpress, const String& AFieldName,
                                        Integer ANumberType, bool AIsNew, bool ACanChangeType) {
  // The holder frees the form if a later step throws; release() at the end passes ownership to the
  // caller.
  TOwned<TRkExpreeeSetFormNew> form(Create<TRkExpreeeSetFormNew>(nullptr));
  // The number list lives and dies with the form.
  form->cmbNumberType->SetSelectData(Create<TSelectNumberTypeClass>(form.get()));
  form->cmbNumberType->SetCaption("字段类型");
  form->cmbNumberType->SetValue(ANumberType);
  // Besides locking the box, this decides whether btnOKClick insists on a formula.
  form->cmbNumberType->SetEnabled(ACanChangeType);
  form->edtFieldName->SetText(AFieldName);
  form->edtFieldName->SetEnabled(AIsNew);
  if (AIsNew && ANameList) form->FNameList->Assign(ANameList);

  TOwned<TStringList> empty = MakeOwned<TStringList>();
  // A null list is replaced by an empty one. As the editor goes by the shortest list, one missing
  // list means no variable buttons.
  auto given = [&](TStrings* s) -> TStrings* { return s ? s : empty.get(); };
  TRkExpressSet* editor = form->RkExpressSet1;
  editor->SetIsNumberList(given(AIsNumberList));
  editor->SetVisibleList(given(AVisibleList));
  editor->SetVarList(given(AVarList));
  editor->SetCapList(given(ACapList));
  // Kept in inner form, since btnOKClick compares it with InnerExpress to recognise an unchanged
  // formula.
  form->FPreExpress = AExpress;
  // Must follow the list setters: converting with empty lists would leave the internal names in
  // the memo.
  editor->SetInnerExpress(AExpress);
  // Only the pointer is kept, so the calculator has to outlive the form.
  editor->SetCalculator(ACalculator);
  form->FisNew = AIsNew;
  if (AOnShow) {
    AOnShow(form.get());
    AOnShow(editor);
    // Stored for FormShow and the help window, after the form and the editor have each been passed
    // to it.
    form->FONRKShow = AOnShow;
  }
  return form.release();
}

bool GetExpress(TvqExprCalculator* ACalculator, TStrings* ANameList, TStrings* ACapList, TNotifyEvent AOnShow,
                TStrings* AVarList, TStrings* AVisibleList, TStrings* AIsNumberList, String& AExpress,
                String& AFieldName, Integer& ANumberType, bool AIsNew, bool ACanChangeType) {
  TOwned<TRkExpreeeSetFormNew> form(CreateExpressForm(ACalculator, ANameList, ACapList, AOnShow, AVarList,
                                                      AVisibleList, AIsNumberList, AExpress, AFieldName,
                                                      ANumberType, AIsNew, ACanChangeType));
  form->ShowModal();
  AExpress = form->RkExpressSet1->InnerExpress();
  if (AIsNew) AFieldName = form->edtFieldName->Text();
  const Integer kind = form->cmbNumberType->Value();
  // A negative value means no kind is selected, and the caller's value is then kept.
  if (kind >= 0) ANumberType = kind;
  return form->SelectOk;
}

void RkExpressSetUnitNewInitialize() {
  RegisterMetaClass<TRkExpreeeSetFormNew, TForm>("TRkExpreeeSetFormNew");
  // Ties Build to the class, so this must run before the first form is created.
  RegisterFormBuilder(ClassOf<TRkExpreeeSetFormNew>(), &TRkExpreeeSetFormNew::Build);
}
