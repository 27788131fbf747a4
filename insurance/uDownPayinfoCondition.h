// uDownPayinfoCondition: the conditions of a settlement-list download,
// TDownPayinfoCondition: person ("46" only), centre, period and the file
// the centre writes the list to. "下载" downloads and reports; "确定(&O)"
// downloads and closes with the file; "导入" closes with a file already
// there.
//
// The request is the centre's text document of "46"/"Q99A" with the values
// inserted as element text. Where the form does more than a plain reading:
// - "&", "<" and ">" in a value are written as entities, and a value with a
//   control character is refused before anything is sent
//   ("查询条件不能含有控制字符！");
// - "确定(&O)" closes only after a download the centre answered as done
//   whose file exists; else it reports the download's failure as "下载"
//   does, so a file left from an earlier download is never taken for this
//   one;
// - the file path starts in the system's temporary folder;
// - in the centre list, Enter on an empty or already listed code does
//   nothing; the list changes only when the host's procedure succeeds;
//   Delete removes the entry equal to the text.
#pragma once

#include "bizcontrols/RkDlvBasicCom.h"
#include "taxexport/UYbParentForm.h"

class TDownPayinfoCondition : public TParentForm {
 public:
  explicit TDownPayinfoCondition(TComponent* AOwner);

  TVmGLabelEdit* edtcode = nullptr;       // "个人编号"
  TVmGLabelBtnEdit* edtpath = nullptr;    // "文件路径"
  TVmGLabelEmptyDate* dptBgnDate = nullptr;
  TVmGLabelEmptyDate* dptEndDate = nullptr;
  TVmGLabelComBox* edtCenter = nullptr;  // "中心编码"
  TVmGRkBitbtn* VmGRkBitbtn1 = nullptr;  // "确定(&O)"
  TVmGRkBitbtn* VmGRkBitbtn2 = nullptr;  // "关闭(&C)"
  TVmGRkBitbtn* VmGRkBitbtn3 = nullptr;  // "下载"
  TVmGRkBitbtn* VmGRkBitbtn4 = nullptr;  // "导入"

  String FBillType;
  String FInputXML;
  const String& BillType() const { return FBillType; }
  void SetBillType(const String& AValue) { FBillType = AValue; }

  void FormShow(TObject* Sender);
  void edtpathBtnClick(TObject* Sender);
  void edtCenterKeyPress(TObject* Sender, char& Key);
  void edtCenterKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void VmGRkBitbtn1Click(TObject* Sender);
  void VmGRkBitbtn2Click(TObject* Sender);
  void VmGRkBitbtn3Click(TObject* Sender);
  void VmGRkBitbtn4Click(TObject* Sender);

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  // The common checks, then the request built and sent; false when a check
  // refused (its message shown). ASent tells whether the centre answered
  // success; AOut and AMsg are its output and message.
  bool Download(bool& ASent, String& AOut, String& AMsg);
  void ShowDownloadFailure(const String& AOut, const String& AMsg);
};

// The request document of a download; false (nothing built) when a value
// holds a control character.
bool PayinfoInputXML(const String& ABillType, const String& ABeginDate, const String& AEndDate,
                     const String& AFilePath, const String& APersonCode, const String& ACenterCode,
                     String& AXML);

void uDownPayinfoConditionInitialize();
