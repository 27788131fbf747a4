/*
 * Lets the user type a row number and selects that row in the grid. Build lays out the controls
 * and hooks up the events, and FormCreate restricts typing to digits. The OK handler runs
 * CheckGoto, which either selects the row or throws EvqMessage; the handler shows that message and
 * leaves the dialog open. Rows are counted from 1 for the user and from 0 in the grid.
 */
#include "grids/fuvqGridGoto.h"

#include "grids/uvqDbGrids.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/Windows.h"

TfmGridGoto::TfmGridGoto(TComponent* AOwner) : TgaDialog(AOwner) {}

void TfmGridGoto::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TfmGridGoto*>(ARoot);
  f->SetCaption("定位到行");
  f->SetClientWidth(260);
  f->SetClientHeight(99);
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->Font()->SetName("新宋体");
  f->Font()->SetSize(9);
  f->Font()->SetCharset(GB2312_CHARSET);
  f->OnCreate = TNotifyEvent(f, &TfmGridGoto::FormCreate);

  f->grp1 = AReader.Read<TGroupBox>("grp1");
  f->grp1->SetParent(f);
  f->grp1->SetBounds(13, 0, 233, 52);
  f->grp1->SetAnchors(TAnchors{TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight});

  f->lbl1 = AReader.Read<TLabel>("lbl1");
  f->lbl1->SetParent(f->grp1);
  f->lbl1->SetBounds(20, 20, 36, 12);
  f->lbl1->SetCaption("行号：");

  f->edtRowNo = AReader.Read<TEdit>("edtRowNo");
  f->edtRowNo->SetParent(f->grp1);
  f->edtRowNo->SetBounds(72, 16, 135, 20);

  f->btnOk = AReader.Read<TButton>("btnOk");
  f->btnOk->SetParent(f);
  f->btnOk->SetBounds(44, 63, 75, 25);
  f->btnOk->SetCaption("确定");
  f->btnOk->SetDefault(true);
  f->btnOk->OnClick = TNotifyEvent(f, &TfmGridGoto::btnOkClick);

  f->btnCancel = AReader.Read<TButton>("btnCancel");
  f->btnCancel->SetParent(f);
  f->btnCancel->SetBounds(140, 63, 75, 25);
  f->btnCancel->SetCaption("取消");
  f->btnCancel->SetCancel(true);
  f->btnCancel->SetModalResult(mrCancel);
}

void TfmGridGoto::FormCreate(TObject*) {
  const HWND edit = edtRowNo->Handle();
  // ES_NUMBER is added to the current style bits, as writing it alone would drop the edit's other
  // styles.
  SetWindowLong(edit, GWL_STYLE, GetWindowLong(edit, GWL_STYLE) | ES_NUMBER);
}

// EvqMessage alone is caught here; other exceptions pass on to the caller. In both cases the modal
// result stays unset.
void TfmGridGoto::btnOkClick(TObject*) {
  try {
    CheckGoto();
  } catch (const EvqMessage& e) {
    MsgBox(e.Message());
    return;
  }
  SetModalResult(mrOk);
}

void TfmGridGoto::CheckGoto() {
  const String text = edtRowNo->Text();
  if (text.empty()) throw EvqMessage("没有录入行号");
  Integer rowNo = 0;
  // The edit takes digits only as typed, but a pasted text is not checked.
  if (!TryStrToInt(text, rowNo)) throw EvqMessage("行号录入不正确");
  // A missing grid is reported like a missing row, and is tested first because the row count needs
  // the grid. With 40 data rows, 40 selects index 39, while 0 and 41 are refused.
  if (!FGrid || rowNo < 1 || rowNo > FGrid->GetDataRowCount()) throw EvqMessage("找不到记录");
  FGrid->SetSelectedRowIndex(rowNo - 1);
}

void fuvqGridGotoInitialize() {
  RegisterMetaClass<TfmGridGoto, TgaDialog>("TfmGridGoto");
  RegisterFormBuilder(ClassOf<TfmGridGoto>(), &TfmGridGoto::Build);
}
