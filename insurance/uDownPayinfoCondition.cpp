/*
 * Asks for the period, centre, person and file path of a settlement list and gets that list as a
 * file. The entries are checked and turned into an XML request, which DownPayInfo sends; the path
 * inside the request says where the output goes. The form can download and close, download and
 * stay, or accept a file that is already there, and it closes with mrOk only when the file exists.
 * The calling form then reads the path from the edit. Centre codes are kept through stored
 * procedures, with the box following each successful change.
 */
#include "insurance/uDownPayinfoCondition.h"

#include "platform/os/Files.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/ui/ShellApi.h"
#include "plugin/VmSSCOMM.h"

namespace {

// Element text as XML 1.0 reads it back.
String XMLText(const String& s) {
  // Each source character is handled once, so the "&" of an entity just written is not escaped
  // again: a&<b becomes a&amp;&lt;b. Going byte by byte is enough for GBK, whose trail bytes start
  // at 0x40, above the codes of these three characters.
  String out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The cast matters where char is signed: bytes of Chinese characters would be negative there and
// count as below 0x20.
bool HasControlChar(const String& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// Named to the second: 2017-06-28 11:00:00 gives 170628110000.txt. Two calls within one second
// give the same name.
String TimeStampFileName() { return FormatDateTime("YYMMDDHHmmss", Now()) + ".txt"; }

// The folder part of a path: up to its last delimiter ('/' or '\', never a
// trail byte of a double-byte character).
String PathFolder(const String& path) {
  // Steps by whole characters and remembers the last delimiter, because a GBK trail byte can have
  // the value of a backslash. For D:\out\a.txt the cut is at 6 and the folder is D:\out.
  size_t cut = String::npos;
  for (size_t i = 0; i < path.size(); i += GBKCharLength(path, i))
    if (GBKCharLength(path, i) == 1 && (path[i] == '/' || path[i] == '\\')) cut = i;
  // A bare file name has no folder part; Download treats the empty result as a wrong path.
  if (cut == String::npos) return String();
  // A delimiter in first place is the root itself, so it is kept instead of giving an empty
  // folder.
  return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

}  // namespace

// Builds the request in a local string and assigns AXML at the very end, so a refused entry leaves
// the caller's string as it was. ABillType is not checked for control characters because it is
// only compared and never written into the XML.
bool PayinfoInputXML(const String& ABillType, const String& ABeginDate, const String& AEndDate,
                     const String& AFilePath, const String& APersonCode, const String& ACenterCode, String& AXML) {
  for (const String* v : {&ABeginDate, &AEndDate, &AFilePath, &APersonCode, &ACenterCode})
    if (HasControlChar(*v)) return false;
  String x = "<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\" ?><input><begindate>" + XMLText(ABeginDate) +
             "</begindate>" + "<enddate>" + XMLText(AEndDate) + "</enddate>" + "<outputfile>" + XMLText(AFilePath) +
             "</outputfile>";
  // The person element belongs to "46" alone; for other codes the person field is hidden on the
  // form and its text is not sent.
  if (ABillType == "46") x += "<aac001>" + XMLText(APersonCode) + "</aac001>";
  x += "<yab003>" + XMLText(ACenterCode) + "</yab003>" + "</input>";
  AXML = x;
  return true;
}

TDownPayinfoCondition::TDownPayinfoCondition(TComponent* AOwner) : TParentForm(AOwner) {}

// Sets up the controls and their events. Values that depend on the business code or the current
// time are left to FormShow, as the code is set only after the form has been built.
void TDownPayinfoCondition::Build(TReader& r, TComponent* root) {
  auto* f = static_cast<TDownPayinfoCondition*>(root);
  f->SetCaption("结算信息查询");
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->SetClientWidth(400);
  f->SetClientHeight(196);
  f->SetPosition(TPosition::poDesktopCenter);
  f->Font()->SetName("新宋体");
  f->Font()->SetSize(9);
  f->OnShow = TNotifyEvent(f, &TDownPayinfoCondition::FormShow);

  // Shared by the person and path edits: it makes them free text with no basic-information look-up
  // behind them, and lets them be left empty.
  auto plain = [](TVmGLabelBtnEdit* e) {
    e->SetBasicType(TBasicType::btNo);
    e->SetFieldsList(TFieldsList::flNull);
    e->SetBasicinfoEditBandType(TBasicinfoEditBandType::bebtOther);
    e->SetCanLeaveEmpty(true);
    e->EditFont()->SetName("新宋体");
    e->EditFont()->SetSize(9);
  };
  f->edtcode = r.Read<TVmGLabelEdit>("edtcode");
  f->edtcode->SetParent(f);
  f->edtcode->SetBounds(80, 16, 300, 20);
  f->edtcode->SetCaption("个人编号");
  plain(f->edtcode);
  f->edtcode->SetTabOrder(0);

  f->edtCenter = r.Read<TVmGLabelComBox>("edtCenter");
  f->edtCenter->SetParent(f);
  f->edtCenter->SetBounds(80, 46, 300, 20);
  f->edtCenter->SetCaption("中心编码");
  // Its hint "[Delete]删除中心编码" has no place here: the platform shows
  // no hints.
  // Enter (a typed character to the box) offers to keep a new code, the
  // Delete key to drop one; Enter moves no focus here.
  f->edtCenter->SetReturnNextCom(false);
  f->edtCenter->OnCmbKeyPress = TKeyPressEvent(f, &TDownPayinfoCondition::edtCenterKeyPress);
  f->edtCenter->OnKeyDown = TKeyEvent(f, &TDownPayinfoCondition::edtCenterKeyDown);
  f->edtCenter->SetTabOrder(1);

  f->dptBgnDate = r.Read<TVmGLabelEmptyDate>("dptBgnDate");
  f->dptBgnDate->SetParent(f);
  f->dptBgnDate->SetBounds(80, 76, 130, 20);
  f->dptBgnDate->SetCaption("开始日期");
  // With blanks disallowed in both date edits, Download can format the two dates without a test
  // for a missing one.
  f->dptBgnDate->SetAllowBlank(false);
  f->dptBgnDate->SetTabOrder(2);
  f->dptEndDate = r.Read<TVmGLabelEmptyDate>("dptEndDate");
  f->dptEndDate->SetParent(f);
  f->dptEndDate->SetBounds(250, 76, 130, 20);
  f->dptEndDate->SetCaption("至");
  f->dptEndDate->SetAllowBlank(false);
  f->dptEndDate->SetTabOrder(3);

  f->edtpath = r.Read<TVmGLabelBtnEdit>("edtpath");
  f->edtpath->SetParent(f);
  f->edtpath->SetBounds(80, 106, 300, 20);
  f->edtpath->SetCaption("文件路径");
  plain(f->edtpath);
  f->edtpath->OnBtnClick = TNotifyEvent(f, &TDownPayinfoCondition::edtpathBtnClick);
  f->edtpath->SetTabOrder(4);

  auto button = [&](const char* name, Integer left, const char* caption) {
    auto* b = r.Read<TVmGRkBitbtn>(name);
    b->SetParent(f->RkPanel1);
    b->SetBounds(left, 8, 75, 25);
    b->SetCaption(caption);
    return b;
  };
  f->VmGRkBitbtn1 = button("VmGRkBitbtn1", 232, "确定(&O)");
  f->VmGRkBitbtn1->OnClick = TNotifyEvent(f, &TDownPayinfoCondition::VmGRkBitbtn1Click);
  f->VmGRkBitbtn2 = button("VmGRkBitbtn2", 314, "关闭(&C)");
  // Makes Escape act as this button, which ends the form with mrCancel.
  f->VmGRkBitbtn2->SetCancel(true);
  f->VmGRkBitbtn2->OnClick = TNotifyEvent(f, &TDownPayinfoCondition::VmGRkBitbtn2Click);
  f->VmGRkBitbtn3 = button("VmGRkBitbtn3", 64, "下载");
  f->VmGRkBitbtn3->OnClick = TNotifyEvent(f, &TDownPayinfoCondition::VmGRkBitbtn3Click);
  f->VmGRkBitbtn4 = button("VmGRkBitbtn4", 146, "导入");
  f->VmGRkBitbtn4->OnClick = TNotifyEvent(f, &TDownPayinfoCondition::VmGRkBitbtn4Click);
}

// Fills in the defaults: today for both dates, the stored centre codes and a new file name in the
// temporary folder. SetBillType must have been called before, since any code but "46" hides the
// person field and changes the caption.
void TDownPayinfoCondition::FormShow(TObject*) {
  dptBgnDate->SetDate(Now());
  dptEndDate->SetDate(Now());
  if (FBillType != "46") {
    edtcode->SetVisible(false);
    SetCaption("医疗费用结算单打印");
  }
  TOwned<TClientDataSet> codes(Create<TClientDataSet>(nullptr));
  OpenProcByName("VQ_GetCenterCode", codes.get());
  // The procedure may leave the dataset closed or without a Code column; the box then gets no
  // stored codes, and a code can still be typed.
  if (codes->Active() && codes->FindField("Code"))
    for (codes->First(); !codes->Eof(); codes->Next()) edtCenter->Items()->Add(codes->FieldByName("Code")->AsString());
  // The two parts are joined as they are, so this relies on GetTempDir ending in a delimiter. A
  // folder the user picks gets its delimiter added explicitly.
  edtpath->SetText(GetTempDir() + TimeStampFileName());
}

void TDownPayinfoCondition::edtpathBtnClick(TObject*) {
  TBrowseInfo info;
  info.hwndOwner = Handle();
  info.lpszTitle = "请选择路径";
  // Limits the choice to real folders of the file system, as the result is used as part of a path.
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  String folder;
  // Cancelling the dialog, or a choice that gives no folder, keeps the path already in the edit.
  if (!SHBrowseForFolder(info, folder) || folder.empty()) return;
  // Replaces the whole path, including a file name typed before, with a newly stamped name.
  edtpath->SetText(IncludeTrailingPathDelimiter(folder) + TimeStampFileName());
}

void TDownPayinfoCondition::edtCenterKeyPress(TObject*, char& Key) {
  if (Key != '\r') return;
  const String code = edtCenter->Text();
  // An empty code or one already in the box needs no question, so pressing Enter again does not
  // add it twice.
  if (code.empty() || edtCenter->Items()->IndexOf(code) >= 0) return;
  if (!VmMainintf->Question(Format("是否添加[%s]到中心编码", {code}), "提示")) return;
  try {
    // The code is stored first and put in the box only on success, so the two stay in step. It
    // serves as both code and name; a negative result means it was not stored.
    if (ExecuteProcByName("VQ_InsCenterCode", {"@Code", "@Name"}, {OleVariant(code), OleVariant(code)}, nullptr) <
        0)
      return;
    edtCenter->Items()->Add(code);
  } catch (const Exception&) {
    // The host has shown its own error; the list stays as it was.
  }
}

// Works the opposite way to adding: the stored code is deleted first, and the box follows when the
// procedure does not return a negative result.
void TDownPayinfoCondition::edtCenterKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_DELETE) return;
  const String code = edtCenter->Text();
  if (!VmMainintf->Question(Format("是否删除中心编码[%s]", {code}), "提示")) return;
  try {
    if (ExecuteProcByName("VQ_DelCenterCode", {"@Code"}, {OleVariant(code)}, nullptr) < 0) return;
    const Integer i = edtCenter->Items()->IndexOf(code);
    // The text may have been typed without being in the box; IndexOf then gives -1 and there is no
    // entry to remove.
    if (i >= 0) edtCenter->Items()->Delete(i);
  } catch (const Exception&) {
  }
}

// Reports two things. The return value says whether the request got as far as DownPayInfo; false
// means an entry was refused and the user has already been told. ASent is the result of the
// transaction itself, and AOut and AMsg are for the caller to show. So callers must test the
// return value first and ASent second.
bool TDownPayinfoCondition::Download(bool& ASent, String& AOut, String& AMsg) {
  ASent = false;
  const String path = edtpath->Text();
  const String folder = PathFolder(path);
  // Only the folder has to exist, as the file is yet to be written. A path like a.txt, with no
  // folder, is refused too.
  if (folder.empty() || !DirectoryExists(folder)) {
    ::ShowMsg("请选择正确的文件路径！", "提示");
    return false;
  }
  if (edtCenter->Text().empty()) {
    ::ShowMsg("中心编码不能为空！", "提示");
    return false;
  }
  String xml;
  if (!PayinfoInputXML(FBillType, Format_Date(dptBgnDate->GetDate()), Format_Date(dptEndDate->GetDate()), path,
                       edtcode->Text(), edtCenter->Text(), xml)) {
    ::ShowMsg("查询条件不能含有控制字符！", "提示");
    return false;
  }
  // Keeps the request just built in the form; an entry refused above leaves the previous one in
  // place.
  FInputXML = xml;
  ASent = DownPayInfo(FBillType, FInputXML, AOut, AMsg);
  return true;
}

void TDownPayinfoCondition::ShowDownloadFailure(const String& AOut, const String& AMsg) {
  ::ShowError("社保中心错误提示：" + AMsg + "\r\n" + "交易输出：" + AOut, "错误");
}

// Downloads and closes in one go. Each failure returns early without a modal result, so the form
// stays open with its entries for another try.
void TDownPayinfoCondition::VmGRkBitbtn1Click(TObject*) {
  bool sent = false;
  String out, msg;
  if (!Download(sent, out, msg)) return;
  if (!sent) {
    ShowDownloadFailure(out, msg);
    return;
  }
  // A successful transaction alone is not enough: the caller is going to read this file, so it
  // must really be there before the form answers mrOk.
  if (!FileExists(edtpath->Text())) {
    ::ShowError("文件导出失败", "错误");
    return;
  }
  SetModalResult(mrOk);
}

void TDownPayinfoCondition::VmGRkBitbtn2Click(TObject*) { SetModalResult(mrCancel); }

// Downloads without closing, so the user can read the transaction's output and then take the file
// over with the import button.
void TDownPayinfoCondition::VmGRkBitbtn3Click(TObject*) {
  bool sent = false;
  String out, msg;
  if (!Download(sent, out, msg)) return;
  if (sent)
    ::ShowMsg("下载成功\r\n交易输出：" + out, "提示");
  else
    ShowDownloadFailure(out, msg);
}

// Sends nothing: it accepts the file at the path as it is, whether downloaded earlier or placed
// there by other means.
void TDownPayinfoCondition::VmGRkBitbtn4Click(TObject*) {
  if (FileExists(edtpath->Text())) {
    SetModalResult(mrOk);
    return;
  }
  ::ShowError("没有找到文件：" + edtpath->Text(), "错误");
}

// Must run before the query form creates its first condition form, so that the class and its
// builder are known.
void uDownPayinfoConditionInitialize() {
  RegisterMetaClass<TDownPayinfoCondition, TParentForm>("TDownPayinfoCondition");
  RegisterFormBuilder(ClassOf<TDownPayinfoCondition>(), &TDownPayinfoCondition::Build);
}
