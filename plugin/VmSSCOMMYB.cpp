// The insurance half of VmSSCOMM: answers read once, the transport over the
// centre's client library, the interface's opening and closing and the
// wrappers of each business code.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>

#include "platform/os/Files.h"
#include "platform/os/Library.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "plugin/UCardInfo.h"
#include "plugin/VmSSCOMM.h"
#include "plugin/YbCentre.h"

constinit String YbCentreLibrary;
constinit String YbPendingSerial;
constinit String YbPendingCheck;

namespace {

// ---- answers --------------------------------------------------------------------------

// The element's own text when it holds nothing but text; empty otherwise.
String YbElementText(xmlNodePtr n) {
  // The pieces are joined in UTF-8 and converted once at the end. Comments between them are
  // skipped, so "12<!-- x -->.5" reads "12.5", while one child element empties the whole text.
  std::string utf8;
  for (xmlNodePtr c = n->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content) utf8 += reinterpret_cast<const char*>(c->content);
    } else if (c->type == XML_ELEMENT_NODE || c->type == XML_ENTITY_REF_NODE) {
      return String();
    }
  }
  return UTF8ToGBK(utf8);
}

void YbQuiet(void*, const char*, ...) {}

// A bad answer is the caller's to report, not libxml2's to print.
class TYbQuietErrors {
 public:
  // libxml2's error handler is shared with other code that uses the library, so it is saved here
  // and put back when the parse leaves scope, on the early returns too.
  TYbQuietErrors() : FOld(xmlGenericError), FOldContext(xmlGenericErrorContext) {
    xmlSetGenericErrorFunc(nullptr, &YbQuiet);
  }
  ~TYbQuietErrors() { xmlSetGenericErrorFunc(FOldContext, FOld); }

 private:
  xmlGenericErrorFunc FOld;
  void* FOldContext;
};

}  // namespace

bool TYBAnswer::Parse(const String& xml) {
  // Cleared before anything can fail, so a refused text never leaves the previous answer's values
  // behind.
  FValues.clear();
  if (xml.empty() || xml.size() > size_t(INT32_MAX)) return false;
  TYbQuietErrors quiet;
  // No encoding is passed, so the XML declaration decides it; the tree itself holds UTF-8. Entity
  // substitution is not asked for, so a reference to a declared entity stays a node of its own.
  xmlDocPtr doc = xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
  if (!doc) return false;
  // A document type may declare entities that expand without bound; the
  // centre's answers never carry one.
  if (doc->intSubset || doc->extSubset) {
    xmlFreeDoc(doc);
    return false;
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // A root without child elements still counts as read: Parse answers true with no values.
  for (xmlNodePtr n = root ? root->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) FValues.emplace_back(reinterpret_cast<const char*>(n->name), YbElementText(n));
  xmlFreeDoc(doc);
  // Stable: of repeated names the first stays first.
  std::stable_sort(FValues.begin(), FValues.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return true;
}

bool TYBAnswer::Has(const String& name) const {
  // The binary search depends on the order Parse sorted into. Has tells a missing element from an
  // empty one, which Value cannot.
  auto it = std::lower_bound(FValues.begin(), FValues.end(), name,
                             [](const auto& e, const String& n) { return e.first < n; });
  return it != FValues.end() && it->first == name;
}

String TYBAnswer::Repeated() const {
  // Sorting puts equal names side by side, so comparing neighbours is enough. The name reported is
  // the first in sort order, not in the document: b, b, a, a gives "a".
  for (size_t i = 1; i < FValues.size(); ++i)
    if (FValues[i].first == FValues[i - 1].first) return FValues[i].first;
  return String();
}

String TYBAnswer::Value(const String& name) const {
  // Lands on the first of equal names, which the stable sort kept in document order: for x=1
  // followed by x=2 the value is "1".
  auto it = std::lower_bound(FValues.begin(), FValues.end(), name,
                             [](const auto& e, const String& n) { return e.first < n; });
  return it != FValues.end() && it->first == name ? it->second : String();
}

Extended TYBAnswer::Number(const String& name) const { return AnswerNumber(Value(name)); }

Extended AnswerNumber(const String& text) {
  Extended v = 0;
  try {
    if (!TryStrToFloat(Trim(text), v)) return 0;
  } catch (...) {
    return 0;
  }
  // Not-a-number, infinities and values beyond a double are no amount.
  if (!std::isfinite(v) || std::fabs(v) > 1.0e300L) return 0;
  return v;
}

// ---- the centre's library --------------------------------------------------------------

namespace {

// The library handle and its entry points, kept together: Library is set only once all five
// entries were found, so code that sees it set may call through any of them.
struct TYbEntries {
  HMODULE Library = nullptr;
  TYbCentreOpen Open = nullptr;
  TYbCentreClose Close = nullptr;
  TYbCentreCall Call = nullptr;
  TYbCentreConfirm Confirm = nullptr;
  TYbCentreCancel Cancel = nullptr;
};

constinit TYbEntries gYb;
// True only after an open that succeeded; a refused open, any close and the finalisation reset it.
bool gYbOpen = false;

// The library answers through char pointers that may stay null; the text is copied out at once,
// and null becomes empty.
String YbText(const char* s) { return s ? String(s) : String(); }

String YbLibraryFile() {
  if (!YbCentreLibrary.empty()) return YbCentreLibrary;
  return ExtractFilePath(GetModuleFileNameOf(reinterpret_cast<const void*>(&YbLibraryFile))) + "libYbCentre.so";
}

// Loads the library on first need; false with the reason.
bool YbLoad(String& why) {
  // Once a library is loaded, a change of YbCentreLibrary has no effect until YbTransportFinalize
  // has unloaded it.
  if (gYb.Library) return true;
  String file = YbLibraryFile();
  HMODULE h = LoadLibraryFile(file, why);
  if (!h) {
    why = "无法加载医保接口 " + file + "，" + why;
    return false;
  }
  // Collected in a local first: if an entry is missing, gYb stays empty and the next call tries
  // the load afresh.
  TYbEntries e;
  e.Library = h;
  e.Open = reinterpret_cast<TYbCentreOpen>(GetProcAddress(h, "YbCentreOpen"));
  e.Close = reinterpret_cast<TYbCentreClose>(GetProcAddress(h, "YbCentreClose"));
  e.Call = reinterpret_cast<TYbCentreCall>(GetProcAddress(h, "YbCentreCall"));
  e.Confirm = reinterpret_cast<TYbCentreConfirm>(GetProcAddress(h, "YbCentreConfirm"));
  e.Cancel = reinterpret_cast<TYbCentreCancel>(GetProcAddress(h, "YbCentreCancel"));
  if (!e.Open || !e.Close || !e.Call || !e.Confirm || !e.Cancel) {
    FreeLibraryFile(h);
    why = file + " 无法获取医保接口方法入口";
    return false;
  }
  gYb = e;
  return true;
}

// A log that cannot be written must not turn a settlement into a failure.
void YbLog(const String& line) { AddLogSafely(line); }

String NowText() { return FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()); }

}  // namespace

bool YbInterfaceIsOpen() { return gYbOpen; }

// Loads the library if needed, then calls its open entry even when the interface already counts as
// open. A load failure answers -1, a refused open the library's own negative code; any code of 0
// or more becomes 0. err is written only on failure.
Integer YBInit(String& err) {
  String why;
  if (!YbLoad(why)) {
    err = why;
    return -1;
  }
  const char* msg = nullptr;
  int rc = gYb.Open(&msg);
  if (rc < 0) {
    err = YbText(msg);
    if (err.empty()) err = "医保接口初始化失败";
    gYbOpen = false;
    return rc;
  }
  gYbOpen = true;
  YbLog(NowText() + "初始化成功");
  YbLog(String(30, '-'));
  return 0;
}

Integer YBClose(String& err) {
  if (gYb.Library) {
    const char* msg = nullptr;
    int rc = gYb.Close(&msg);
    // Reset before the result is looked at: after a refused close too, the next business call
    // opens the interface again. If no library was loaded, closing simply succeeds.
    gYbOpen = false;
    if (rc < 0) {
      err = YbText(msg);
      return rc;
    }
  }
  gYbOpen = false;
  YbLog(NowText() + "释放成功");
  YbLog(String(30, '-'));
  return 0;
}

void yh_interface_call(const String& code, const String& XMLDataIn, String& BillCode, String& astr_jyyzm,
                       String& XMLDataOut, Integer& aint_appcode, String& astr_appmsg) {
  YbLog(NowText() + "业务代码:" + code);
  YbLog("输入参数:" + XMLDataIn);
  // Emptied before the opening, so a failed open leaves no earlier answer in it. XMLDataOut must
  // therefore not be the same string as XMLDataIn, which is still to be sent.
  XMLDataOut.clear();
  if (!gYbOpen) {
    String err;
    Integer rc = YBInit(err);
    if (rc < 0) {
      aint_appcode = rc;
      astr_appmsg = err;
      return;
    }
  }
  // Null at the start, so an output the library does not fill reads as empty text.
  const char *serial = nullptr, *check = nullptr, *out = nullptr, *msg = nullptr;
  int rc = gYb.Call(code.c_str(), XMLDataIn.c_str(), &serial, &check, &out, &msg);
  aint_appcode = rc;
  astr_appmsg = YbText(msg);
  XMLDataOut = YbText(out);
  // The number and check code are replaced only by a successful call that names a number;
  // otherwise the caller's own values stay, which SSRetailBack relies on.
  if (rc >= 0 && serial && *serial) {
    BillCode = YbText(serial);
    astr_jyyzm = YbText(check);
  }
}

bool yh_interface_confirm(String& msg) {
  if (!gYbOpen) {
    String err;
    if (YBInit(err) < 0) {
      msg = err;
      return false;
    }
  }
  // The centre confirms a confirmed transaction again without effect, so
  // a confirm whose answer was lost is safely repeated once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Any negative code leads to the second attempt, and msg ends with the text of the last one.
    // The pending pair is cleared only on success, so after two refusals it can still be confirmed
    // or cancelled.
    const char* m = nullptr;
    int rc = gYb.Confirm(YbPendingSerial.c_str(), YbPendingCheck.c_str(), &m);
    msg = YbText(m);
    if (rc >= 0) {
      YbPendingSerial.clear();
      YbPendingCheck.clear();
      return true;
    }
  }
  return false;
}

bool yh_interface_cancel(String& msg) {
  if (!gYbOpen) {
    String err;
    if (YBInit(err) < 0) {
      msg = err;
      return false;
    }
  }
  const char* m = nullptr;
  int rc = gYb.Cancel(YbPendingSerial.c_str(), &m);
  msg = YbText(m);
  // Tried once only, unlike the confirm; a refusal keeps the pending pair for another try.
  if (rc < 0) return false;
  YbPendingSerial.clear();
  YbPendingCheck.clear();
  return true;
}

namespace {

// A successful "48" or "42" starts the transaction that the next confirm
// or cancel concerns; the held card keeps copies.
void YbTakePending(const String& serial, const String& check) {
  // Only one transaction is remembered: a new one overwrites whatever was pending.
  YbPendingSerial = serial;
  YbPendingCheck = check;
  if (YBCard) {
    YBCard->SetSettleID(serial);
    YBCard->Setjyyzm(check);
  }
}

}  // namespace

bool YBReadCard(String& XMLDataOut, String& msg) {
  // The number and check code go to locals that are dropped, so reading a card leaves the pending
  // transaction alone.
  String serial, check;
  Integer code = -1;
  yh_interface_call("03", R"(<?xml version="1.0" encoding="GBK" standalone="yes" ?><input></input>)", serial, check,
                    XMLDataOut, code, msg);
  return code >= 0;
}

bool YBYJS(const String& XMLDataIn, String& XMLDataOut, String& msg) {
  String serial, check;
  Integer code = -1;
  yh_interface_call("48", XMLDataIn, serial, check, XMLDataOut, code, msg);
  // Returning here leaves the earlier pending pair and the card's data as they were.
  if (code < 0) return false;
  YbTakePending(serial, check);
  if (YBCard) YBCard->Setdownmx(XMLDataOut);
  return true;
}

bool SSRetailBack(const String& BillCode, const String& XMLDataIn, String& XMLDataOut, String& msg) {
  // Starts as the settlement being cancelled. With BillCode "S1", an answer naming "S2" makes "S2"
  // pending, and an answer without a number makes "S1" pending with an empty check code.
  String serial = BillCode, check;
  Integer code = -1;
  yh_interface_call("42", XMLDataIn, serial, check, XMLDataOut, code, msg);
  if (code < 0) return false;
  // No card is read here: whoever stands at the reader has nothing to do
  // with the settlement being cancelled.
  YbTakePending(serial, check);
  return true;
}

String YBCZInputXML(const String& xflh, const String& centno, const String& zftype, const String& grcode,
                    const String& SettleID) {
  ComPtr<IXMLDocument> doc = GetXMLDocument();
  ComPtr<IXMLNode> root = doc->AddChild("input");
  // Without the host's main interface the user fields go out empty instead of raising. Names are
  // turned into GBK, the encoding GetXMLDocument declares.
  String user = VmMainintf ? WideToGBK(VmMainintf->LoginUserID()) : String();
  String userName = VmMainintf ? WideToGBK(VmMainintf->LoginUserName()) : String();
  CreateValueToXML(root.Get(), "akc190", xflh);
  CreateValueToXML(root.Get(), "yab003", centno);
  CreateValueToXML(root.Get(), "aka130", zftype);
  CreateValueToXML(root.Get(), "yka103", SettleID);
  CreateValueToXML(root.Get(), "aac001", grcode);
  CreateValueToXML(root.Get(), "aae011", user);
  CreateValueToXML(root.Get(), "ykb065", "");
  CreateValueToXML(root.Get(), "ykc141", userName);
  CreateValueToXML(root.Get(), "aae036", Format_DateTime(Now()));
  CreateValueToXML(root.Get(), "aae013", "用户取消结算");
  CreateValueToXML(root.Get(), "update_flag", "update");
  return doc->XML();
}

bool YBCZ(const String& xflh, const String& centno, const String& zftype, const String& grcode,
          const String& SettleID, String& msg) {
  String out;
  // The settlement number goes in twice: inside the document, and as the number to keep if the
  // answer names none. Success only starts the cancellation, which stays pending until
  // yh_interface_confirm; the answer's XML is dropped.
  return SSRetailBack(SettleID, YBCZInputXML(xflh, centno, zftype, grcode, SettleID), out, msg);
}

TYBSettleState YBQuerySettle(const String& SettleID, String& msg) {
  ComPtr<IXMLDocument> doc = GetXMLDocument();
  ComPtr<IXMLNode> root = doc->AddChild("input");
  CreateValueToXML(root.Get(), "yka103", SettleID);
  CreateValueToXML(root.Get(), "aae011", VmMainintf ? WideToGBK(VmMainintf->LoginUserID()) : String());
  // Kept local and never given to YbTakePending, so asking about a settlement does not disturb the
  // pending transaction.
  String serial, check, out;
  Integer code = -1;
  yh_interface_call("Q48", doc->XML(), serial, check, out, code, msg);
  if (code < 0) return TYBSettleState::ysUnknown;
  // Parsed into its own object, not through ReadAnswer, so a reference a caller holds from there
  // stays valid.
  TYBAnswer answer(out);
  // An answer about another settlement answers nothing about this one.
  if (answer.Value("yka103") != SettleID) {
    msg = "医保中心答复的不是结算号" + SettleID + "的状态。";
    return TYBSettleState::ysUnknown;
  }
  // Compared exactly, case included: "Settled" would count as unrecognised.
  String state = answer.Value("state");
  if (state == "settled") return TYBSettleState::ysSettled;
  if (state == "cancelled") return TYBSettleState::ysCancelled;
  if (state == "pending") return TYBSettleState::ysPending;
  if (state == "none") return TYBSettleState::ysNone;
  msg = "医保中心答复的结算状态无法识别：" + state + "。";
  return TYBSettleState::ysUnknown;
}

bool DownPayInfo(const String& code, const String& XMLDataIn, String& XMLDataOut, String& msg) {
  // Opens the interface on every call, whereas yh_interface_call does so only when it is closed.
  // The number and check code of the answer are dropped, so nothing becomes pending.
  if (YBInit(msg) < 0) return false;
  String serial, check;
  Integer rc = -1;
  yh_interface_call(code, XMLDataIn, serial, check, XMLDataOut, rc, msg);
  return rc >= 0;
}

void YbTransportFinalize() {
  YbPendingSerial.clear();
  // Swapping with a temporary gives the globals' memory back now instead of at static destruction.
  String().swap(YbPendingSerial);
  String().swap(YbPendingCheck);
  String().swap(YbCentreLibrary);
  if (gYb.Library) {
    const char* msg = nullptr;
    // Must come before the unload, since the entry lies inside the library. Its result is ignored
    // because the library goes either way.
    gYb.Close(&msg);
    FreeLibraryFile(gYb.Library);
  }
  // Drops the pointers into the unloaded library; a later YbLoad would start from nothing, with
  // the default file name.
  gYb = TYbEntries();
  gYbOpen = false;
}
