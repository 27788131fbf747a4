#include "plugin/UCardInfo.h"

#include "platform/rtl/Numbers.h"
#include "plugin/VmSSCOMM.h"

TYBCard* YBCard = nullptr;

void TYBCard::GetData(const String& AOutPutXML) {
  FCardInfo = AOutPutXML;
  if (AOutPutXML.empty()) return;
  TYBAnswer a(AOutPutXML);
  FCardNo = a.Value("aac001");
  FCardName = a.Value("aac003");
  FCardID = a.Value("aac001");
  FSex = a.Value("aac004") == "1" ? "男" : "女";
  Integer age = 0;
  FAge = TryStrToInt(Trim(a.Value("akc023")), age) ? age : 0;
  FUnitName = a.Value("aab004");
  FSFZNo = a.Value("aac002");
  FRYLB = a.Value("akc021");
  FBala = a.Number("ykc194");
  FCenterName = a.Value("yab139");
  FTSXELJ = a.Number("ckc001");
}

void TYBCard::Clear() {
  for (String* s : {&FCardInfo, &FDetailData, &FCardNo, &FCardName, &FCardID, &FSex, &FUnitName, &FSFZNo, &FRYLB,
                    &FGWY, &FSettleID, &FJFType, &FCenterName, &FXfls, &Fjyyzm, &Fupmx, &Fdownmx})
    s->clear();
  FAge = 0;
  FBala = 0;
  FTSXELJ = 0;
  FMXBYE = 0;
  FZFJE = Currency();
  FTotal = Currency();
}

void FreeYBCard() {
  if (!YBCard) return;
  YBCard->Clear();
  FreeAndNil(YBCard);
}

Integer GetCard() {
  FreeYBCard();
  String out, msg;
  // An answer cut short or naming nobody is no card: a sale must never be
  // settled for an empty person, nor for no centre or one with a blank (the
  // pre-settlement sends the card's centre as it stands, and the centre's
  // answer, which the cancel sends back, never matches it then).
  TYBAnswer answer;
  if (!YBReadCard(out, msg) || !answer.Parse(out) || Trim(answer.Value("aac001")).empty() ||
      Trim(answer.Value("yab139")).empty() || Trim(answer.Value("yab139")) != answer.Value("yab139")) {
    ShowError("刷卡操作被终止", "错误");
    return -1;
  }
  YBCard = Create<TYBCard>();
  YBCard->GetData(out);
  return 0;
}

void UCardInfoInitialize() {}
void UCardInfoFinalize() { FreeYBCard(); }
