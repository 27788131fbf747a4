// The insurance transport, card, pre-settlement, settlement and reversal
// against the centre's stand-in and the host stand-in's database.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/Packets.h"
#include "platform/os/DurableFiles.h"
#include "platform/rtl/Currency.h"
#include "platform/sys/SysLayer.h"
#include "plugin/PlugHooks.h"
#include "plugin/tests/InsuranceFixture.h"

namespace {

// ---- answers ----------------------------------------------------------------------------

TEST(YbAnswerRead, ElementsBelowTheRootOrEmpty) {
  // Each entity holds ten of the one before it, so d stands for 10 x 10 x 10 x 10 = 10,000
  // characters from a few short lines. The case asks for y, which sits in plain text beside the
  // expansion, and still expects nothing: such a document is refused as a whole and not read in
  // part.
  String laughs = R"(<?xml version="1.0"?><!DOCTYPE o [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
                  R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
                  R"(<o><x>&d;</x><y>1</y></o>)";
  // The padding comes before x, so "ok" can only be found when all 10 MB in front of it have been
  // read. A reader that stopped at a size limit would answer an empty string here and fail the
  // case.
  String big = "<o><pad>" + String(10 * 1024 * 1024, 'a') + "</pad><x>ok</x></o>";
  struct {
    const char* Name;
    String Xml;
    const char* Element;
    // An empty Expected covers several different situations: no document, no XML, no such element,
    // an element without text, and an element that holds only other elements. GetOutPutXMLValue
    // gives its caller no way to tell them apart, so a caller to whom the difference matters has
    // to check the answer in another way.
    String Expected;
  } cases[] = {
      {"empty", "", "x", ""},
      {"no xml", "this is no xml", "x", ""},
      {"absent", "<o><y>1</y></o>", "x", ""},
      {"present", "<o><x>12.5</x></o>", "x", "12.5"},
      {"empty element", "<o><x/></o>", "x", ""},
      {"repeated: the first", "<o><x>1</x><x>2</x></o>", "x", "1"},
      {"below a child: not read", "<o><d><x>1</x></d></o>", "x", ""},
      {"element of elements", "<o><x><z>1</z></x></o>", "x", ""},
      {"billion laughs", laughs, "y", ""},
      {"10 MB", big, "x", "ok"},
      {"GBK", "<?xml version=\"1.0\" encoding=\"GBK\"?><o><x>张三</x></o>", "x", "张三"},
      // Each byte of a character GBK cannot carry reads "?".
      {"outside GBK", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><o><x>a\xF0\x9F\x98\x80" "b</x></o>", "x", "a????b"},
  };
  // The literals with Chinese text are compared byte for byte with what the reader returns, so
  // they have to reach the compiler's output in GBK. The same holds for the texts passed to
  // ScreenHas, which turns the screen's UTF-8 lines into GBK before it searches them.
  for (const auto& c : cases) EXPECT_EQ(GetOutPutXMLValue(c.Xml, c.Element), c.Expected) << c.Name;
}

TEST(YbAnswerRead, NumbersThatAreNoAmountReadZero) {
  // 1e400 and -1e400 are well-formed numbers that overflow a double, and "nan" and "inf" are words
  // a C number parser accepts; all of them must read 0 so that no infinity or NaN enters a sum.
  // Blanks around a number are tolerated, so " 3 " reads 3, and an exponent within range is
  // honoured: "1e5" reads 100000.
  struct {
    const char* Text;
    double Expected;
  } cases[] = {{"12.5", 12.5}, {"", 0}, {"abc", 0}, {"1e400", 0}, {"-1e400", 0}, {"nan", 0},
               {"NaN", 0},     {"inf", 0}, {"-inf", 0}, {" 3 ", 3}, {"1e5", 100000}};
  for (const auto& c : cases) EXPECT_EQ(double(AnswerNumber(c.Text)), c.Expected) << c.Text;
}

// ---- transport ----------------------------------------------------------------------------

using YbTransport = InsuranceFixture;

TEST_F(YbTransport, ACallWithTheInterfaceClosedOpensIt) {
  // The precondition matters: SetUp loads the centre library and resolves its control function but
  // opens no interface, so the YBReadCard below has to do that itself. If a fixture change left
  // the interface open, the test would still pass its later checks without proving anything.
  ASSERT_FALSE(YbInterfaceIsOpen());
  String out, msg;
  EXPECT_TRUE(YBReadCard(out, msg)) << msg;
  EXPECT_TRUE(YbInterfaceIsOpen());
  EXPECT_EQ(GetOutPutXMLValue(out, "aac003"), "张三");
}

TEST_F(YbTransport, AnUnknownCodeAnswersNegativeWithAnEmptyDocument) {
  // out starts with "stale" so that the empty document expected afterwards shows the call
  // overwrote it. An output left untouched would let a caller read the answer of an earlier call
  // as if it belonged to this one.
  String serial, check, out = "stale", msg;
  Integer code = 0;
  yh_interface_call("99", "<input/>", serial, check, out, code, msg);
  EXPECT_LT(code, 0);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(msg.empty());
}

TEST_F(YbTransport, InitAnswersNegativeWithTheReasonWhenTheLibraryCannotLoadOrRefuses) {
  // This failure comes from loading: the path names no file, and the reason has to carry the
  // file's name so that the till's staff can see which library is missing.
  YbCentreLibrary = GetTempDir() + "/no-such-centre.so";
  String err;
  EXPECT_LT(YBInit(err), 0);
  EXPECT_NE(err.find("no-such-centre.so"), String::npos) << err;
  // The transport is finalised before the path is put back, so that the next YBInit starts from
  // nothing and loads the library from the new path.
  YbTransportFinalize();
  YbCentreLibrary = KELO_YBCENTRE_LIBRARY;
  // Two refusals are armed because two callers follow: YBInit takes the first and must hand on
  // both the centre's code -5 and its text, and ssInit meets the second and must show that text in
  // a message box. Were YBInit to try twice by itself, ssInit would find the interface willing and
  // the check on it would fail.
  Centre("fail open before 2 -5 中心维护中");
  err.clear();
  EXPECT_EQ(YBInit(err), -5);
  EXPECT_EQ(err, "中心维护中");
  EXPECT_FALSE(Plug->ssInit());
  EXPECT_TRUE(ScreenHas("MessageBox [提示] 中心维护中"));
}

TEST_F(YbTransport, ACancellationDocumentCarriesItsElevenElementsInOrder) {
  // All five arguments are empty, and the document must still hold eleven children: an empty value
  // becomes an empty element and is not left out. The checks go by position as well as by name, so
  // adding, dropping or moving an element in YBCZInputXML shows up here.
  String xml = YBCZInputXML("", "", "", "", "");
  ComPtr<IXMLDocument> doc = NewXMLDocument();
  doc->LoadFromXML(xml);
  ComPtr<IXMLNode> root = doc->DocumentElement();
  const char* names[] = {"akc190", "yab003", "aka130", "yka103", "aac001", "aae011",
                         "ykb065", "ykc141", "aae036", "aae013", "update_flag"};
  ASSERT_EQ(root->ChildCount(), 11);
  for (Integer i = 0; i < 11; ++i) EXPECT_EQ(root->ChildNode(i)->NodeName(), names[i]);
  EXPECT_EQ(root->ChildNode(0)->Text(), "");
  EXPECT_EQ(root->ChildNode(5)->Text(), "00001");
  EXPECT_EQ(root->ChildNode(9)->Text(), "用户取消结算");
  EXPECT_EQ(root->ChildNode(10)->Text(), "update");
}

TEST_F(YbTransport, TheCentreAnswersWhatItHoldsOfASettlement) {
  String msg;
  // The first two numbers are settlements of the demo data, one standing and one cancelled. The
  // third belongs to none and carries an apostrophe and a less-than sign, so the question also has
  // to survive characters that mean something in SQL and in XML.
  EXPECT_EQ(YBQuerySettle("JS90000001", msg), TYBSettleState::ysSettled) << msg;
  EXPECT_EQ(YBQuerySettle("JS90000002", msg), TYBSettleState::ysCancelled);
  EXPECT_EQ(YBQuerySettle("JS-NONE'<", msg), TYBSettleState::ysNone);
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  NewSale({{"00001", 1, 10, 10}});
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  // Between the pre-settlement and its confirm the centre holds the transaction as pending. That
  // is a state of its own: answering "none" here would let recovery treat a transaction that can
  // still be confirmed as if it had never existed.
  EXPECT_EQ(YBQuerySettle(YBCard->SettleID(), msg), TYBSettleState::ysPending);
  // A question the centre does not answer answers nothing.
  Centre("fail Q48 before 1 -6 中心超时");
  EXPECT_EQ(YBQuerySettle("JS90000001", msg), TYBSettleState::ysUnknown);
  EXPECT_EQ(msg, "中心超时");
  // An empty number answers unknown and not none. None would mean that the centre was asked and
  // holds nothing, and the recovery code acts on that answer, so it may only come from a real
  // reply.
  EXPECT_EQ(YBQuerySettle("", msg), TYBSettleState::ysUnknown);
}

TEST_F(YbTransport, AFaultOfOneKindOfConfirmLeavesTheOtherKind) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  NewSale({{"00001", 1, 10, 10}});
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  String settle = YBCard->SettleID(), msg;
  // The fault names the confirm of a "42" only, so it must stay armed while the settlement is
  // confirmed just below. The tests that need a settlement to succeed and its cancellation to fail
  // depend on this distinction.
  Centre("fail confirm:42 after 2");
  ASSERT_TRUE(yh_interface_confirm(msg)) << msg;
  EXPECT_EQ(CentreState(settle), "settled");
  TYBAnswer out(YBCard->downmx());
  // The cancellation takes the transaction number akc190 from the pre-settlement's answer, the
  // document kept in downmx, and not from the request. YBCZ only announces the cancellation; it
  // takes effect with the confirm after it.
  ASSERT_TRUE(YBCZ(out.Value("akc190"), YBCard->CenterName(), "10", YBCard->CardID(), settle, msg)) << msg;
  // Both answers of the cancellation's confirm are lost after its work.
  EXPECT_FALSE(yh_interface_confirm(msg));
  EXPECT_EQ(CentreState(settle), "cancelled");
  // The cancellation was carried out although its answers were lost, so nothing is pending any
  // more and a cancel has nothing to withdraw. The balance below shows the same from the other
  // side: the account is back at the 500.00 it had before the settlement.
  EXPECT_FALSE(yh_interface_cancel(msg));
  EXPECT_EQ(Centre("balance 10000001"), "500.00");
}

TEST_F(YbTransport, TheLogSwitchDecidesWhetherCallsAreLogged) {
  String out, msg;
  // The silent call has to come first. Once a call has been logged the file exists, and its
  // absence could no longer show that the switch was off.
  ShowLog = false;
  YBReadCard(out, msg);
  EXPECT_FALSE(FileExists(LogFile()));
  ShowLog = true;
  YBReadCard(out, msg);
  ShowLog = false;
  auto lines = LogLines();
  bool code = false, input = false;
  for (const String& l : lines) {
    code |= l.find("业务代码:03") != String::npos;
    // rfind with start position 0 is a test for a prefix: the input line must begin with the
    // label, whereas the business code may stand anywhere in its line.
    input |= l.rfind("输入参数:", 0) == 0;
  }
  EXPECT_TRUE(code && input);
}

// ---- card ------------------------------------------------------------------------------------

using YbCard = InsuranceFixture;

TEST_F(YbCard, FieldsOfTheCardAnswer) {
  // Only "1" reads as male; "2", "0" and an empty element all give the other value. Age and
  // balance fall back to 0 when the text is no number or overflows, so a card with odd secondary
  // data can still be read.
  struct {
    const char* Sex;
    const char* Age;
    const char* Balance;
    const char* WantSex;
    Integer WantAge;
    double WantBalance;
  } cases[] = {{"1", "45", "500.5", "男", 45, 500.5}, {"2", "abc", "", "女", 0, 0},
               {"0", "", "nan", "女", 0, 0},          {"", "7", "1e400", "女", 7, 0}};
  for (const auto& c : cases) {
    TYBCard card;
    card.GetData(String("<output><aac001>P1</aac001><aac003>N</aac003><aac004>") + c.Sex + "</aac004><akc023>" + c.Age +
                 "</akc023><ykc194>" + c.Balance + "</ykc194><yab139>C</yab139><ckc001>2.5</ckc001></output>");
    EXPECT_EQ(card.Sex(), c.WantSex) << c.Sex;
    EXPECT_EQ(card.Age(), c.WantAge) << c.Age;
    EXPECT_EQ(double(card.Bala()), c.WantBalance) << c.Balance;
    EXPECT_EQ(card.CardNo(), "P1");
    EXPECT_EQ(card.CardID(), "P1");
    EXPECT_EQ(card.CenterName(), "C");
    EXPECT_EQ(double(card.TSXELJ()), 2.5);
  }
  TYBCard empty;
  // An empty answer clears what CardInfo returns but leaves a card number set earlier. GetData
  // alone therefore does not tell a caller that no card was read; the refusal of such a read
  // happens in GetSBCard, as the tests on failed and shortened answers show.
  empty.SetCardNo("x");
  empty.GetData("");
  EXPECT_EQ(empty.CardInfo(), "");
  EXPECT_EQ(empty.CardNo(), "x");
}

TEST_F(YbCard, GetSBCardHandsBackSixValuesInOrder) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  auto params = DecodeParamPacket(info);
  ASSERT_EQ(params.size(), 6u);
  // The positions are as much a part of the contract as the names, because the checks below
  // address the values by index. Balance and age keep their numeric types and are read as numbers,
  // not as text.
  const char* names[] = {"CardNo", "CardName", "CardSex", "CardBala", "CardUnit", "CardAge"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(params[i].Name, names[i]);
  EXPECT_EQ(VarToStr(params[0].Value), "10000001");
  EXPECT_EQ(VarToStr(params[2].Value), "男");
  EXPECT_EQ(params[3].Value.AsDouble(), 500);
  EXPECT_EQ(params[5].Value.AsInteger(), 45);
}

TEST_F(YbCard, AFailedReadHoldsNoCard) {
  OleVariant info;
  // A good read comes first so that a card is held when the second read fails. The failed read
  // must drop that earlier card as well, otherwise the next pre-settlement would charge the person
  // who has just taken the card out.
  ASSERT_TRUE(Plug->GetSBCard(info));
  Centre("card -");
  EXPECT_FALSE(Plug->GetSBCard(info));
  EXPECT_EQ(YBCard, nullptr);
  EXPECT_TRUE(ScreenHas("刷卡操作被终止"));
  NewSale({{"00001", 1, 10, 10}});
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("请先录入社保卡"));
}

// A card answer cut short, or naming nobody, ends the read as a refused
// one: no card is held, so nothing can be pre-settled for it.
TEST_F(YbCard, AnAnswerCutShortEndsTheRead) {
  // The three cases differ in what is left: part of a document, nothing at all, and a whole
  // document whose aac001 has been emptied. The last one parses without trouble, so it shows that
  // the person's number itself is checked and not only the form of the answer.
  for (const char* tamper : {"answer 03 cut 90", "answer 03 cut 0", "answer 03 set aac001 -"}) {
    SCOPED_TRACE(tamper);
    Centre(tamper);
    TakeScreen();
    OleVariant info;
    EXPECT_FALSE(Plug->GetSBCard(info));
    EXPECT_TRUE(ScreenHas("刷卡操作被终止")) << Out.str();
    EXPECT_EQ(YBCard, nullptr);
    // A document is made current before the pre-settlement is tried, so that the refusal can only
    // come from the absent card. Without it the test would also pass on the refusal for a till
    // that has no document.
    BillOne();
    EXPECT_FALSE(Plug->ssEvaluateBalance());
    EXPECT_EQ(Centre("pending"), "");
  }
  // A tampering applies to one answer only, so after the loop a read succeeds again. This also
  // shows that the refused reads left nothing behind that would block the till.
  OleVariant info;
  EXPECT_TRUE(Plug->GetSBCard(info));
}

TEST_F(YbCard, ClearingWithoutACardAnswersTrueAndLeavesTheInterface) {
  String err;
  // The interface is opened without reading a card, which is the one situation where ClearCardInfo
  // finds nothing to clear. It then answers true and leaves the interface open; with a card held,
  // as further down, it drops the card and closes the interface too.
  ASSERT_EQ(YBInit(err), 0);
  EXPECT_TRUE(Plug->ClearCardInfo());
  EXPECT_TRUE(YbInterfaceIsOpen());
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  EXPECT_TRUE(Plug->ClearCardInfo());
  EXPECT_EQ(YBCard, nullptr);
  EXPECT_FALSE(YbInterfaceIsOpen());
}

// ---- pre-settlement -----------------------------------------------------------------------------

using YbPreSettle = InsuranceFixture;

TEST_F(YbPreSettle, RowsWithoutTypeidOrCodeAreNotSentAndTheRestNumbered) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  // Four rows go in and two are sent: the second has no typeid, and the third, 00003, is an
  // article for which no insurance code is found. The rows sent are numbered 1 and 2 without a
  // gap, so yka105 is a position in the request and not the row of the sale.
  NewSale({{"00001", 1, 18.5, 18.5}, {"", 1, 1, 1}, {"00003", 1, 10.5, 10.5}, {"00002", 2, 6, 12}});
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  String sent = YBCard->upmx();
  ComPtr<IXMLDocument> doc = NewXMLDocument();
  doc->LoadFromXML(sent);
  ComPtr<IXMLNode> root = doc->DocumentElement();
  ComPtr<IXMLNode> dataset = root->FindNode("dataset");
  ASSERT_EQ(dataset->ChildCount(), 2);
  EXPECT_EQ(dataset->ChildNode(0)->FindNode("yka105")->Text(), "1");
  EXPECT_EQ(dataset->ChildNode(1)->FindNode("yka105")->Text(), "2");
  EXPECT_EQ(dataset->ChildNode(1)->FindNode("yka002")->Text(), "Z-A01AA-B0040");
  EXPECT_EQ(dataset->ChildNode(0)->FindNode("ykd125")->Text(), "YP001");
  EXPECT_EQ(dataset->ChildNode(1)->FindNode("akc226")->Text(), "2");
  // The total counts the rows that are not sent as well: 18.5 + 1 + 10.5 + 12 = 42. The centre is
  // told the value of the whole sale, and the part without insurance codes ends up as cash.
  EXPECT_EQ(root->FindNode("hisfyze")->Text(), "42");
  // Eight trailing elements for each row sent.
  Integer trailing = 0;
  for (Integer i = 0; i < root->ChildCount(); ++i) trailing += root->ChildNode(i)->NodeName() == "AKC231";
  EXPECT_EQ(trailing, 2);
  EXPECT_EQ(root->ChildNode(root->ChildCount() - 1)->NodeName(), "AKC231");
  // Two rows with eight trailing elements each make 16, so the first trailing block must begin
  // exactly 16 children before the end. Together with the last child being AKC231 this fixes the
  // order and the length of the blocks at the tail of the document.
  EXPECT_EQ(root->ChildNode(root->ChildCount() - 16)->NodeName(), "aaz210");
}

TEST_F(YbPreSettle, TheTotalIsSummedInExtendedPrecision) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  // 10 + 5.005 + 3 gives 18.005, which is finer than a cent and has no exact binary form. The
  // request must carry it without rounding and without a tail of binary digits, and Currency,
  // which holds four decimals, must keep the same value.
  NewSale({{"00001", 1, 10, 10.00}, {"00002", 1, 5.005, 5.005}, {"00003", 1, 3, 3}});
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  EXPECT_EQ(GetOutPutXMLValue(YBCard->upmx(), "hisfyze"), "18.005");
  EXPECT_EQ(YBCard->Total(), Currency(18.005));
}

TEST_F(YbPreSettle, AmountsFromTheAnswerAndTheCashPartFromTheCard) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  BillOne();
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  // 37 insured: 60% pooled (22.2), the account the rest (14.8); the
  // uninsured 10.5 is cash.
  EXPECT_DOUBLE_EQ(Plug->TotalYB(), 37);
  EXPECT_DOUBLE_EQ(Plug->TotalCash(), 10.5);
  // The card's 500 less the 14.8 taken from the personal account leaves 485.2. The insured total
  // is the 22.2 of the fund plus that 14.8, and what remains of the 47.5 sale, 47.5 - 22.2 - 14.8
  // = 10.5, is the cash part held in ZFJE.
  EXPECT_DOUBLE_EQ(Plug->AcctBala(), 485.2);
  EXPECT_EQ(YBCard->ZFJE(), Currency(10.5));
  OleVariant bala;
  Plug->ssBalaInfo(bala);
  auto p = DecodeParamPacket(bala);
  // ssBalaInfo hands over four values: three amounts and, in the last place, the settlement number
  // that ties the till's payment to the centre's record.
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(VarToStr(p[3].Value), YBCard->SettleID());
  auto items = DecodeParamPacket(Plug->ssPrintItems());
  bool cash = false;
  for (const auto& it : items)
    if (it.Name == "总自费") cash = VarToStr(it.Value) == "10.5";
  EXPECT_TRUE(cash);
}

TEST_F(YbPreSettle, HalfPooledHalfAccountLeavesHalfCash) {
  // A person whose account covers nothing and an answer of 20 + 30 on 100.
  auto card = MakeOwned<TYBCard>();
  // The global takes the bare pointer, so the local owner must let go of it here; otherwise the
  // card would be destroyed at the end of the test while YBCard still pointed at it.
  YBCard = card.release();
  YBCard->SetTotal(Currency(100));
  // The cash part is set on the card by hand because SpliBalanceRetvalue does not read it from
  // this answer, which has no cash element. The insured total comes from the answer, 20 + 30 = 50,
  // and the cash from the card, 100 - 20 - 30 = 50.
  YBCard->SetZFJE(Currency(100 - 20 - 30));
  Plug->SetBalanceRetvalue("<output><ykb904>20</ykb904><ykb001>30</ykb001></output>");
  Plug->SpliBalanceRetvalue();
  EXPECT_DOUBLE_EQ(Plug->TotalYB(), 50);
  EXPECT_DOUBLE_EQ(Plug->TotalCash(), 50);
}

TEST_F(YbPreSettle, AReturnIsRefusedByBothSteps) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  StoredSale("LS-2017-06-28-0904");
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_FALSE(Plug->ssBalance());
  auto lines = TakeScreen();
  Integer refused = 0;
  // The message is counted over the whole screen and must appear twice, once for each step. A
  // single search for it would still pass if only one of the two steps refused the return.
  for (const String& l : lines) refused += l.find("此处不能进行社保退货，请到取消结算中进行退货操作") != String::npos;
  EXPECT_EQ(refused, 2);
}

TEST_F(YbPreSettle, ADetailPacketLackingAColumnIsRefusedNamingIt) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  const char* columns[] = {"typeid", "Qty", "Price", "Total"};
  // Each round builds a packet of one row that lacks exactly one of the four columns and is
  // otherwise well formed. The error has to name the missing column; a default in its place would
  // send the centre a wrong quantity or amount without anyone noticing.
  for (int missing = 0; missing < 4; ++missing) {
    TDataPacket p;
    for (int c = 0; c < 4; ++c)
      if (c != missing) p.Fields.push_back({columns[c], c == 0 ? TFieldType::ftString : TFieldType::ftFloat, 8});
    std::vector<Variant> rec;
    for (int c = 0; c < 4; ++c)
      if (c != missing) rec.push_back(c == 0 ? Variant("00001") : Variant(1.0));
    p.Records.push_back(rec);
    try {
      Plug->GetInputXML(EncodeDataPacket(p));
      ADD_FAILURE() << columns[missing];
    } catch (const EYBInputError& e) {
      EXPECT_NE(e.Message().find(columns[missing]), String::npos) << e.Message();
    }
  }
  EXPECT_EQ(Centre("pending"), "");
}

TEST_F(YbPreSettle, AnEmptyDocumentSendsTheBasicElementsAndAnEmptyDataset) {
  // A null document counts as a document without rows and is no error. What is left are the 19
  // basic children, dataset included, with none of the eight-element blocks that each sent row
  // would add at the end.
  String xml = Plug->GetInputXML(Variant::Null());
  ComPtr<IXMLDocument> doc = NewXMLDocument();
  doc->LoadFromXML(xml);
  ComPtr<IXMLNode> root = doc->DocumentElement();
  EXPECT_EQ(root->ChildCount(), 19);
  EXPECT_EQ(root->FindNode("dataset")->ChildCount(), 0);
  EXPECT_EQ(root->FindNode("hisfyze")->Text(), "0");
  EXPECT_EQ(root->FindNode("aka130")->Text(), "10");
}

TEST_F(YbPreSettle, QuotesAndPercentInTypeidsAreLookedUpLiterally) {
  // The typeid holds a percent sign and an apostrophe on purpose. The look-up must compare whole
  // strings: "5%'x" finds its code, whereas "5%" finds nothing, although as a search pattern it
  // would match the row. A text that looks like a piece of SQL is likewise just an unknown typeid.
  Db.Execute("insert into ptype (typeid, usercode, FullName, Name, ss_dm) values ('5%''x', 'P5', 'F5', 'N5', 'SS5')");
  struct {
    String TypeID;
    String Code;
  } cases[] = {{"00009'A", "X-R05CA-T001"}, {"5%'x", "SS5"}, {"5%", ""}, {"' or '1'='1", ""},
               {String(1024, 'q'), ""},      {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(Plug->TypeidToSSDM(c.TypeID), c.Code) << c.TypeID;
}

TEST_F(YbPreSettle, AnAmountBeyondTheCurrencyRangeOrAControlCharacterRefusesNamingIt) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  // 1e300 fits a double but is far beyond what Currency can hold, so the amount must be refused
  // before any conversion. Converted without a check it would turn into an arbitrary sum.
  NewSale({{"00001", 1, 1e300, 1e300}});
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("金额超出范围"));
  // The string is written in two pieces because a hex escape takes in every hex digit that
  // follows: "\x01b" would be the single character 0x1b. XML 1.0 cannot carry the character 1 at
  // all, so the row has to be refused, and the message names the article so that the cashier can
  // find it.
  Db.Execute("update ptype set Name = ?1 where typeid = '00001'", {Variant(String("a\x01" "b"))});
  NewSale({{"00001", 1, 1, 1}});
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("商品00001"));
  EXPECT_EQ(Centre("pending"), "");
}

// Answers the centre sent whole and the line cut or changed: fund 22.20,
// account 14.80 and cash 10.50 of a 47.50 sale. None may be settled with
// what could be read of it: the pending transaction is dropped at the
// centre, nothing is charged, and the cashier is told why.
TEST_F(YbPreSettle, AnAnswerCutShortOrChangedIsRefusedAndDroppedAtTheCentre) {
  // The cases fall into four groups: a document that cannot be read, an element that is no valid
  // amount, amounts that do not fit the sale, and another person's number. For the sum, 22.20 +
  // 14.82 + 10.50 = 47.52 against 47.50 is already refused for two cents. 14.8049999 is refused
  // for its form although it would round to the right 14.80.
  const struct {
    const char* Tamper;
    const char* Told;
  } cases[] = {
      {"answer 48 cut 200", "预结算应答不完整或无法解析"},
      {"answer 48 cut 700", "预结算应答不完整或无法解析"},
      {"answer 48 set ykb904 -14.80", "个人账户支付（ykb904）“-14.80”不是有效的金额"},
      {"answer 48 set ykb904 abc", "个人账户支付（ykb904）“abc”不是有效的金额"},
      {"answer 48 set ykb904 99999", "个人账户支付99999.00元，超过单据金额47.50元"},
      {"answer 48 set ykb904 14.8049999", "“14.8049999”不是有效的金额"},
      {"answer 48 set ykb904 14.82", "合计47.52元，与单据金额47.50元不符"},
      {"answer 48 set ykb001 1e400", "统筹基金支付（ykb001）“1e400”不是有效的金额"},
      {"answer 48 set ykb902 -", "现金支付（ykb902）“”不是有效的金额"},
      {"answer 48 set akc087 -20", "结算后个人帐户余额（akc087）“-20”不是有效的金额"},
      {"answer 48 set aac001 10000002", "属于另一参保人（10000002）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tamper);
    TearDown();
    SetUp();
    BillOne();
    OleVariant info;
    ASSERT_TRUE(Plug->GetSBCard(info));
    // The tampering is armed after the card has been read, and the screen is emptied after that,
    // so the texts searched for below can only come from the pre-settlement.
    Centre(c.Tamper);
    TakeScreen();
    EXPECT_FALSE(Plug->ssEvaluateBalance());
    EXPECT_TRUE(ScreenHas(c.Told)) << Out.str();
    EXPECT_TRUE(ScreenHas("本次预结算已在医保中心撤销，没有扣款")) << Out.str();
    EXPECT_EQ(Centre("pending"), "");
    // The till is handed no amounts to collect, and nothing settles.
    OleVariant bala;
    Plug->ssBalaInfo(bala);
    // Balance_no is left out because it is the settlement number and no amount. The other values
    // must all be 0, since the till collects by them and would otherwise book a payment that
    // insurance never made.
    for (const auto& v : DecodeParamPacket(bala)) {
      if (v.Name != "Balance_no") {
        EXPECT_EQ(VarToStr(v.Value), "0") << v.Name;
      }
    }
    // ssBalance must refuse after the failed pre-settlement, and the two checks after it look at
    // the centre itself: the account still has its 500 and only the two demo settlements exist.
    EXPECT_FALSE(Plug->ssBalance());
    EXPECT_DOUBLE_EQ(double(AnswerNumber(Centre("balance 10000001"))), 500);
    EXPECT_EQ(CentreSettlements().size(), 2u);
    // The next answer, whole, settles as usual.
    EXPECT_TRUE(Plug->ssEvaluateBalance());
    EXPECT_TRUE(Plug->ssBalance());
    EXPECT_EQ(Centre("balance 10000001"), "485.20");
  }
}

// ---- settlement ----------------------------------------------------------------------------------

using YbSettle = InsuranceFixture;

TEST_F(YbSettle, ASettlementIsHeldByCentreAndHostAndLinkedToTheBill) {
  BillOne();
  ASSERT_TRUE(SettleCurrent());
  auto centre = CentreSettlements();
  ASSERT_EQ(centre.size(), 3u);  // the two of the demo and this one
  // The centre lists the newest settlement first, so front() is the one just made. Its number is
  // taken from there and not from the plug-in, which makes the queries below compare the host's
  // record with the centre's.
  String settleID = centre.front()[0];
  EXPECT_EQ(centre.front()[3], "settled");
  EXPECT_EQ(Scalar("select count(*) from YB_RetailSSPayInfo where SettleID = '" + settleID + "' and deleted = 0"), 1);
  Integer id = Scalar("select ID from YB_RetailSSPayInfo where SettleID = '" + settleID + "'");
  // The link is the row's own ID written to SS_ID of the bill, not the settlement number. With
  // centre, host and link in agreement nothing is left to recover, so the journal file must be
  // gone and the interface closed again.
  EXPECT_EQ(Scalar("select SS_ID from RetailBillIndex where billid = 1"), id);
  EXPECT_EQ(Centre("balance 10000001"), "485.20");
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  EXPECT_FALSE(YbInterfaceIsOpen());
}

TEST_F(YbSettle, SettlementWithoutAPreSettlementSendsNothing) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  BillOne();
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_TRUE(ScreenHas("请先进行社保预结算"));
  // A failed pre-settlement, a new card or a cancel drop what came before.
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  // Reading the same card again is enough to make the earlier pre-settlement void, and so is
  // clearing it further down. A settlement thus needs an unbroken run of card, pre-settlement and
  // settlement; anything in between sends the cashier back to the pre-settlement.
  ASSERT_TRUE(Plug->GetSBCard(info));
  EXPECT_FALSE(Plug->ssBalance());
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(Plug->ssClearEvaluateBalance());
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_EQ(CentreSettlements().size(), 2u);
}

TEST_F(YbSettle, ARepeatedSettlementStoresOnce) {
  BillOne();
  ASSERT_TRUE(SettleCurrent());
  // The second call comes without a new pre-settlement and is refused. Both sides hold three
  // settlements, the two of the demo and this one, so neither the centre nor the store worked
  // twice.
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_EQ(CentreSettlements().size(), 3u);
  EXPECT_EQ(Scalar("select count(*) from YB_RetailSSPayInfo"), 3);
}

TEST_F(YbSettle, AnUnsavedSaleIsSettledWithoutLink) {
  NewSale({{"00002", 1, 12, 12}});
  ASSERT_TRUE(SettleCurrent());
  // The demo data takes the IDs 1 and 2, so this settlement is stored under 3. No bill may point
  // at it, because the sale has not been saved and there is no bill row to write the link to.
  EXPECT_EQ(Scalar("select count(*) from RetailBillIndex where SS_ID = 3"), 0);
  EXPECT_EQ(Scalar("select count(*) from YB_RetailSSPayInfo where ID = 3"), 1);
}

TEST_F(YbSettle, TheStoreIsIdempotentOnTheSettlementNumber) {
  std::vector<OleVariant> values;
  std::vector<String> names = RetailSSPayInfoParamNames();
  // All parameters but the settlement number are a plain 0, since the number alone decides whether
  // a row exists already. Both calls must answer the same ID, which is what lets the plug-in
  // repeat a store whose answer was lost without making a second row.
  for (const String& n : names)
    values.push_back(SameText(n, "@SettleID") ? Variant("JS-1").ToOleVariant() : Variant(Integer(0)).ToOleVariant());
  Integer a = ExecuteProcByName("VQ_RetailSSPayInfoIns", names, values, nullptr);
  Integer b = ExecuteProcByName("VQ_RetailSSPayInfoIns", names, values, nullptr);
  EXPECT_GT(a, 0);
  EXPECT_EQ(a, b);
  // Taking the last name away together with its value keeps the two lists equally long, so the
  // call differs from the good ones only in a missing parameter. That answers -1, which cannot be
  // mistaken for the ID of a stored row.
  names.pop_back();
  values.pop_back();
  EXPECT_EQ(ExecuteProcByName("VQ_RetailSSPayInfoIns", names, values, nullptr), -1);
}

TEST_F(YbSettle, WithoutARetailDocumentNothingIsSent) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  // The document is taken away after the card has been read, so both steps get past the check for
  // a card and fail on the document. Either step could otherwise be refused for the wrong reason.
  VmMainTransinfo = nullptr;
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_TRUE(ScreenHas("没有当前零售单据"));
  EXPECT_EQ(Centre("pending"), "");
}

TEST_F(YbSettle, TheCentreWritesThePersonsListAndTheCentresSummary) {
  BillOne();
  ASSERT_TRUE(SettleCurrent());
  String today = Format_Date(Date());
  struct {
    const char* Code;
    const char* Person;
    size_t Columns;
  } cases[] = {{"46", "<aac001>10000001</aac001>", 12}, {"Q99A", "", 8}};
  // Begin and end date are both today, so the lists cover the settlement made at the start of the
  // test. The person's list is asked for with the person's number and has 12 columns; the summary
  // takes no person and has 8. Columns are counted as tabs plus one, on the first line only.
  for (const auto& c : cases) {
    String file = GetTempDir() + "/kelo-list-" + c.Code + ".txt";
    DeleteFile(file);
    String input = String("<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\" ?><input><begindate>") + today +
                   "</begindate><enddate>" + today + "</enddate><outputfile>" + file + "</outputfile>" + c.Person +
                   "<yab003>330100</yab003></input>";
    String out, msg;
    ASSERT_TRUE(DownPayInfo(c.Code, input, out, msg)) << msg;
    String text = ReadFileText(file);
    ASSERT_FALSE(text.empty()) << c.Code;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    String first = text.substr(0, text.find("\r\n"));
    EXPECT_EQ(size_t(std::count(first.begin(), first.end(), '\t')) + 1, c.Columns) << first;
    if (String(c.Code) == "46") {
      EXPECT_NE(first.find("张三"), String::npos);  // GBK in the file
    }
    DeleteFile(file);
  }
  // A folder in the file's place is no download.
  String folder = GetTempDir() + "/kelo-list-folder";
  // The path exists but is no file, so checking for mere existence after the call would report a
  // download that did not take place. The call must answer false and give a reason.
  ForceDirectories(folder);
  String out, msg;
  EXPECT_FALSE(DownPayInfo("Q99A", "<input><outputfile>" + folder + "</outputfile></input>", out, msg));
  EXPECT_FALSE(msg.empty());
  std::filesystem::remove(OsFileName(folder));
}

// ---- the fault matrix -------------------------------------------------------------------------------------

struct TYbFault {
  // The name is only for the trace: SCOPED_TRACE prints it with a failed check, which is how one
  // tells the rows of the table apart.
  const char* Name;
  // Centre faults ("fail ..."), then host faults (NAME WHEN N).
  std::vector<const char*> CentreFaults;
  // Each fault names a host procedure, says whether it fails before or after doing its work, and
  // how many calls in a row it hits. After means that the work is done and only the answer is a
  // failure, so the host may hold a row the plug-in believes was not written.
  std::vector<std::tuple<const char*, THostFaults::TWhen, Integer>> HostFaults;
  bool Answer;
  // An empty message means that the case makes no claim about the screen; it does not demand an
  // empty one.
  const char* Message;  // shown, or ""
  // After the settlement: the centre holds it, the host holds it, the bill
  // is linked, the journal keeps an entry.
  bool CentreHolds, HostHolds, Linked, Journal;
};

using YbSettleFaults = InsuranceFixture;

TEST_F(YbSettleFaults, AfterEachFailureCentreAndHostAgreeOnceTheJournalIsFinished) {
  using W = THostFaults::TWhen;
  // Confirm and store are each tried twice, so a count of 1 is mended by the retry and a count of
  // 2 is not. With the store failing once after its work, the second try meets the row already
  // written under the same number and the result is one row and a true answer. Failing twice leads
  // to the settlement being cancelled at the centre, and where that or the marking of the row
  // fails as well, the journal keeps the entry.
  const TYbFault cases[] = {
      {"confirm before, twice", {"fail confirm before 2"}, {}, false, "医保中心模拟故障", false, false, false, false},
      {"confirm after, once", {"fail confirm after 1"}, {}, true, "", true, true, true, false},
      {"confirm before, once", {"fail confirm before 1"}, {}, true, "", true, true, true, false},
      {"store before, once", {}, {{"VQ_RetailSSPayInfoIns", W::Before, 1}}, true, "", true, true, true, false},
      {"store after, once", {}, {{"VQ_RetailSSPayInfoIns", W::After, 1}}, true, "", true, true, true, false},
      {"store twice: cancelled", {}, {{"VQ_RetailSSPayInfoIns", W::Before, 2}}, false,
       "结算信息保存失败，医保结算已撤销", false, false, false, false},
      {"store after twice: cancelled", {}, {{"VQ_RetailSSPayInfoIns", W::After, 2}}, false,
       "结算信息保存失败，医保结算已撤销", false, false, false, false},
      {"store after twice, mark fails", {}, {{"VQ_RetailSSPayInfoIns", W::After, 2}, {"ExecuteSQL", W::Before, 1}},
       false, "结算信息保存失败，医保结算已撤销", false, true, false, true},
      {"store twice, 42 fails", {"fail 42 before 1"}, {{"VQ_RetailSSPayInfoIns", W::Before, 2}}, false,
       "已结算未保存", true, false, false, true},
      {"link before", {}, {{"ExecuteSQL", W::Before, 1}}, true, "零售单LS-2017-06-28-0001已医保结算（结算号", true, true, false, true},
      {"link after", {}, {{"ExecuteSQL", W::After, 1}}, true, "单据关联结算失败", true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    String settleID;
    // The helper uses fatal checks, which only leave the helper itself. The macro carries such a
    // failure on to this test, so that a case whose preparation failed is not run with an empty
    // settlement number.
    ASSERT_NO_FATAL_FAILURE(AfreshPreSettleBillOne(settleID));
    for (const char* f : c.CentreFaults) Centre(f);
    // The faults are armed after the pre-settlement, so they strike only calls made by ssBalance.
    // Armed earlier, a count could be used up by the preparation and the case would test something
    // else.
    for (const auto& [name, when, n] : c.HostFaults) Main->Faults().FailNext(name, when, n);
    EXPECT_EQ(Plug->ssBalance(), c.Answer);
    if (*c.Message) {
      EXPECT_TRUE(ScreenHas(c.Message));
    }
    bool centre = CentreState(settleID) == "settled";
    Integer rows = Scalar("select count(*) from YB_RetailSSPayInfo where SettleID = '" + settleID + "' and deleted = 0");
    EXPECT_EQ(centre, c.CentreHolds);
    EXPECT_EQ(rows > 0, c.HostHolds);
    // A live row may occur once at most, whatever the case expects. This catches a retry that
    // wrote a second row under the same settlement number, which the check for more than zero
    // would let through.
    EXPECT_LE(rows, 1);
    Integer linked = Scalar("select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID"
                            " where r.billid = 1 and y.SettleID = '" + settleID + "'");
    EXPECT_EQ(linked == 1, c.Linked);
    EXPECT_EQ(FileExists(TYBJournal::FileName()), c.Journal);

    // The next initialisation finishes what needs only the host.
    Main->Faults().Clear();
    Centre("fail clear");
    ASSERT_TRUE(Plug->ssInit());
    EXPECT_FALSE(FileExists(TYBJournal::FileName()));
    centre = CentreState(settleID) == "settled";
    rows = Scalar("select count(*) from YB_RetailSSPayInfo where SettleID = '" + settleID + "' and deleted = 0");
    // The centre decides: where it holds the settlement the host must have exactly one live row
    // and the link, and where it does not the host must have none. For the case with the failed
    // mark this means that ssInit marks the row which was still live after the failure.
    EXPECT_EQ(rows, centre ? 1 : 0);
    if (centre) {
      EXPECT_EQ(Scalar("select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID"
                       " where r.billid = 1 and y.SettleID = '" + settleID + "'"),
                1);
    }
    Plug->ssFree();
  }
}

// Lost answers: the centre did (or did not) do the work and the plug-in
// heard a failure. The plug-in asks the centre ("Q48") what it holds; when
// that question goes unanswered too, the journal keeps the settlement
// until the next ssInit asks again.
TEST_F(YbSettleFaults, LostAnswersAtEveryConfirmAndCancelEndWithBothSidesAgreeing) {
  using W = THostFaults::TWhen;
  // Two failures in a row beat the single retry of the store and force the plug-in to cancel the
  // settlement at the centre. The two variants differ in whether the host was left with a row,
  // which then has to be marked as deleted.
  const auto storeFails = std::make_tuple("VQ_RetailSSPayInfoIns", W::Before, Integer(2));
  const auto storeLost = std::make_tuple("VQ_RetailSSPayInfoIns", W::After, Integer(2));
  // Centre faults that name no kind hit the confirm of the settlement, which comes first; those
  // marked ":42" wait for the cancellation that follows a failed store. Q48 is hit separately,
  // because the question is what settles a lost answer: when it is answered the case ends without
  // a journal, and when it is not the outcome is reported as unknown and the entry stays.
  const TYbFault cases[] = {
      {"confirm lost twice: the centre is asked", {"fail confirm after 2"}, {}, true, "", true, true, true, false},
      {"confirm lost twice, the question too", {"fail confirm after 2", "fail Q48 before 1"}, {}, false,
       "结算结果未知", true, false, false, true},
      {"confirm refused twice, the cancel lost", {"fail confirm before 2", "fail cancel after 1"}, {}, false,
       "医保中心模拟故障", false, false, false, false},
      {"confirm refused twice, the cancel lost, the question too",
       {"fail confirm before 2", "fail cancel after 1", "fail Q48 before 1"}, {}, false, "结算结果未知", false, false,
       false, true},
      {"store twice, the cancellation's confirm lost twice", {"fail confirm:42 after 2"}, {storeFails}, false,
       "结算信息保存失败，医保结算已撤销", false, false, false, false},
      {"store lost twice, the cancellation's confirm lost twice", {"fail confirm:42 after 2"}, {storeLost}, false,
       "结算信息保存失败，医保结算已撤销", false, false, false, false},
      {"store twice, the cancellation's confirm lost, the question too",
       {"fail confirm:42 after 2", "fail Q48 before 1"}, {storeFails}, false, "撤销医保结算的结果未知", false, false,
       false, true},
      {"store twice, the 42 lost", {"fail 42 after 1"}, {storeFails}, false, "已结算未保存", true, false, false, true},
      {"store twice, the cancellation's confirm refused, its cancel lost",
       {"fail confirm:42 before 2", "fail cancel:42 after 1"}, {storeFails}, false, "已结算未保存", true, false, false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    String settleID;
    ASSERT_NO_FATAL_FAILURE(AfreshPreSettleBillOne(settleID));
    for (const char* f : c.CentreFaults) Centre(f);
    for (const auto& [name, when, n] : c.HostFaults) Main->Faults().FailNext(name, when, n);
    EXPECT_EQ(Plug->ssBalance(), c.Answer);
    if (*c.Message) {
      EXPECT_TRUE(ScreenHas(c.Message)) << Out.str();
    }
    auto live = [&] {
      return Scalar("select count(*) from YB_RetailSSPayInfo where SettleID = '" + settleID + "' and deleted = 0");
    };
    auto linked = [&] {
      // Unlike the query in the test above, this one also asks for deleted = 0. A bill that still
      // points at a settlement marked as deleted therefore does not count as linked.
      return Scalar("select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID"
                    " where r.billid = 1 and y.deleted = 0 and y.SettleID = '" + settleID + "'");
    };
    EXPECT_EQ(CentreState(settleID) == "settled", c.CentreHolds);
    EXPECT_EQ(live() > 0, c.HostHolds);
    EXPECT_EQ(linked() == 1, c.Linked);
    EXPECT_EQ(FileExists(TYBJournal::FileName()), c.Journal);

    Main->Faults().Clear();
    Centre("fail clear");
    ASSERT_TRUE(Plug->ssInit());
    EXPECT_FALSE(FileExists(TYBJournal::FileName()));
    bool centre = CentreState(settleID) == "settled";
    // Recovery must leave the centre as it was found and bring the host into line with it. A
    // settlement found standing is stored and linked even where ssBalance had answered false,
    // because the person's account has been charged for it.
    EXPECT_EQ(centre, c.CentreHolds);
    EXPECT_EQ(live(), centre ? 1 : 0);
    EXPECT_EQ(linked(), centre ? 1 : 0);
    // Whatever happened, the account was charged once or not at all.
    EXPECT_DOUBLE_EQ(double(AnswerNumber(Centre("balance 10000001"))), centre ? 485.2 : 500);
    Plug->ssFree();
  }
}

TEST_F(YbSettleFaults, AConfirmThatCannotBeJournalledIsNotSent) {
  BillOne();
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  // The journal's temporary file cannot be made.
  {
    // The braces limit the fault to ssBalance, since the file system must work again for the
    // checks after them. The journal entry has to be on disk before the confirm goes out: a till
    // that stopped after an unrecorded confirm would have no trace of the charge. When it cannot
    // be written, the pending transaction is dropped and nothing is charged.
    TFileFaults faults({{TFileStep::Create, EROFS, "YBJournal", 0, 0}});
    EXPECT_FALSE(Plug->ssBalance());
  }
  EXPECT_TRUE(ScreenHas("本次医保结算没有进行")) << Out.str();
  EXPECT_EQ(CentreSettlements().size(), 2u);
  EXPECT_EQ(Centre("pending"), "");
  EXPECT_DOUBLE_EQ(double(AnswerNumber(Centre("balance 10000001"))), 500);
}

TEST_F(YbSettleFaults, TheCashiersRetryAfterAnUnknownOutcomeSettlesOnce) {
  BillOne();
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  String settleID = YBCard->SettleID();
  Centre("fail confirm after 2");
  // Three refusals keep the question unanswered through ssBalance, the card read and the
  // pre-settlement that follow. The cashier's natural reaction, trying again, therefore meets the
  // same uncertainty and must not open a second transaction.
  Centre("fail Q48 before 3");
  EXPECT_FALSE(Plug->ssBalance());
  // The card read again and the pre-settlement tried again while the
  // centre still does not answer the question: refused.
  TakeScreen();
  // The answer of this read is deliberately not checked; what counts is that the pre-settlement
  // after it is refused and names the number of the open settlement.
  Plug->GetSBCard(info);
  BillOne();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID)) << Out.str();
  EXPECT_EQ(Centre("pending"), "");
  // It answers: the settlement is the bill's, and the bill is settled.
  Centre("fail clear");
  TakeScreen();
  // The pre-settlement is refused this time for another reason: the centre has answered, the
  // settlement has been stored and linked, and the bill now counts as settled. One attempt thus
  // finishes the old settlement and protects the bill from a second charge of 14.80.
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("不能重复结算")) << Out.str();
  Integer settled = 0;
  for (const auto& s : CentreSettlements()) settled += s[3] == "settled";
  EXPECT_EQ(settled, 2);  // the demo's and this one
  EXPECT_EQ(Centre("balance 10000001"), "485.20");
  EXPECT_EQ(Scalar("select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID"
                   " where r.billid = 1 and y.SettleID = '" + settleID + "'"),
            1);
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
}

// A sale not saved yet (bill id 0, its number given by the host) whose
// confirm answer and question were both lost. When the centre answers
// "settled", the settlement is stored and waits for its sale: a second
// settlement of the sale is refused saying what the centre holds, and
// once the host holds the sale under its number the two are linked and
// the cashier is told.
TEST_F(YbSettleFaults, AnUnsavedSaleFoundSettledWaitsForItsSaleAndIsNotChargedTwice) {
  // The sale comes to 2 x 18.5 + 12 = 49, all of it insured. The fund pays 60%, which is 29.40,
  // and the account the remaining 19.60, so the balance falls from 500 to 480.40 and no cash is
  // due.
  const std::vector<THostRetailDocument::TLine> lines = {{"00001", 2, 18.5, 37}, {"00002", 1, 12, 12}};
  NewSale(lines);
  // NewSale replaces Doc further down, so the first sale is kept alive here. It is needed again
  // when the host saves it, and its number is what the waiting settlement is matched by.
  ComPtr<THostRetailDocument> sale = Doc;
  const String code = sale->GetBillCode();
  ASSERT_FALSE(code.empty());
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String settleID = YBCard->SettleID();
  Centre("fail confirm after 2");
  Centre("fail Q48 before 1");
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_TRUE(ScreenHas("结算结果未知"));
  const String charged = Centre("balance 10000001");
  EXPECT_EQ(charged, "480.40");
  auto live = [&] {
    return Scalar("select count(*) from YB_RetailSSPayInfo where deleted = 0 and SettleID = '" + settleID + "'");
  };

  // The card read again: the centre answers, the settlement is stored and
  // waits for its sale.
  Centre("fail clear");
  TakeScreen();
  // The card read is what triggers the recovery: it asks the centre, stores the settlement and
  // reports it. The amounts can only be fetched from the store after this call, since the row did
  // not exist before it.
  ASSERT_TRUE(Plug->GetSBCard(info));
  const String amounts = AmountsOf(settleID);
  EXPECT_EQ(amounts, "统筹基金支付29.40元，个人账户支付19.60元，现金支付0.00元");
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID + "的结算结果已核实：医保中心已结算，" + amounts + "；零售单" + code +
                        "尚未保存，保存后医保结算自动关联到单据"))
      << Out.str();
  EXPECT_EQ(live(), 1);
  // The entry stays although the outcome is known and the row is stored, because the link is still
  // missing. It goes only when a saved bill has been found for it.
  EXPECT_TRUE(FileExists(TYBJournal::FileName()));

  // The cashier's retry of the same sale is refused and charges nothing.
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  // Its amounts were never handed to the till (the settlement answered
  // false): the way out is to cancel it and settle again, not to collect
  // by it.
  EXPECT_TRUE(ScreenHas("零售单" + code + "已有医保结算（医保结算号" + settleID + "，" + amounts +
                        "），但这笔结算的金额没有交给本次收款"))
      << Out.str();
  EXPECT_TRUE(ScreenHas("输入" + settleID + "查找并取消此结算")) << Out.str();
  EXPECT_FALSE(ScreenHas("请按此结算收款")) << Out.str();
  EXPECT_EQ(Centre("pending"), "");
  // The refused pre-settlement leaves nothing to settle, so ssBalance must refuse as well. The
  // unchanged balance shows that neither of the two attempts reached the account.
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_EQ(Centre("balance 10000001"), charged);
  Integer settled = 0;
  for (const auto& c : CentreSettlements()) settled += c[3] == "settled";
  EXPECT_EQ(settled, 2);  // the demo's and this one
  // A new draft for the same person is refused too, naming the sale to
  // finish and how to reach the settlement otherwise.
  NewSale(lines);
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("参保人10000001已有一笔医保结算在等待零售单" + code + "保存（医保结算号" + settleID)) << Out.str();
  EXPECT_TRUE(ScreenHas("请完成并保存零售单" + code + "；如该单据不再保存，请在“取消结算”中选择“医保结算号”，输入" +
                        settleID + "查找并取消此结算"))
      << Out.str();
  EXPECT_EQ(Centre("pending"), "");

  // The host saves the sale under its number, paid as the settlement says:
  // the next card read links it.
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(sale.Get());
  OleVariant data;
  EXPECT_TRUE(Plug->BeforeSave(data)) << Out.str();
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  // The row repeats what a match needs: the sale's number, today's date and the total of 49. The
  // payment row below books the whole 49 on the insurance account, as fund and account together
  // paid all of it.
  Db.Execute("insert into RetailBillIndex (billid, BillCode, BillDate, Total, billtype) values (950, ?1, ?2, 49, 151)",
             {Variant(code), Variant(Format_Date(Date()))});
  Db.Execute("insert into RetailPayInfo values (950, ?1, 49)", {Variant(HostInsuranceArec)});
  TakeScreen();
  ASSERT_TRUE(Plug->GetSBCard(info));
  EXPECT_TRUE(ScreenHas("医保结算号" + settleID + "的结算结果已核实：零售单" + code + "已医保结算，" + amounts + "。"))
      << Out.str();
  EXPECT_EQ(Scalar("select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID"
                   " where r.billid = 950 and y.deleted = 0 and y.SettleID = '" + settleID + "'"),
            1);
  EXPECT_EQ(live(), 1);
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  // Saved and linked, it is refused as every settled bill is.
  StoredSale(code);
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("不能重复结算")) << Out.str();
  EXPECT_EQ(Centre("balance 10000001"), charged);
}

// Outcomes resolved later are told: the bill, settled or reversed or
// neither, and what the fund, the account and cash paid.
TEST_F(YbSettleFaults, WhatTheNextCardReadResolvesIsToldToTheCashier) {
  struct {
    const char* Name;
    std::vector<const char*> Faults;
    // Settled says what the centre really holds once the faults are over, not what ssBalance
    // answered; that is false in both cases.
    bool Settled;
  } cases[] = {
      {"the confirm's answer and the question lost", {"fail confirm after 2", "fail Q48 before 1"}, true},
      {"refused, the cancel's answer and the question lost",
       {"fail confirm before 2", "fail cancel after 1", "fail Q48 before 1"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    String settleID;
    ASSERT_NO_FATAL_FAILURE(AfreshPreSettleBillOne(settleID));
    for (const char* f : c.Faults) Centre(f);
    EXPECT_FALSE(Plug->ssBalance());
    Centre("fail clear");
    TakeScreen();
    ASSERT_TRUE(Plug->ssInit());
    // The text is put together after ssInit for a reason: AmountsOf reads the stored row, and for
    // the settled case ssInit is what stores it. Built any earlier it would hold the helper's "no
    // settlement" text.
    const String told = c.Settled ? "医保结算号" + settleID + "的结算结果已核实：零售单LS-2017-06-28-0001已医保结算，" +
                                        AmountsOf(settleID) + "。"
                                  : "医保结算号" + settleID +
                                        "的结算结果已核实：医保中心没有结算，零售单LS-2017-06-28-0001没有医保扣款。";
    EXPECT_TRUE(ScreenHas(told)) << Out.str();
    EXPECT_FALSE(FileExists(TYBJournal::FileName()));
    Plug->ssFree();
  }
}

TEST_F(YbSettle, ABillLinkedToALiveSettlementIsNotSettledAgain) {
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  // The demo's bill 901 holds the live settlement JS90000001.
  StoredSale("LS-2017-06-28-0901");
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("零售单LS-2017-06-28-0901已医保结算（医保结算号JS90000001），不能重复结算")) << Out.str();
  EXPECT_EQ(Centre("pending"), "");
  // Bill 902 was reversed by its return bill: settling it again would
  // charge the customer for goods the pharmacy took back.
  StoredSale("LS-2017-06-28-0902");
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("零售单LS-2017-06-28-0902已退货冲销（退货单LS-2017-06-28-0902-TH）")) << Out.str();
  EXPECT_EQ(Centre("pending"), "");

  // A bill linked between its pre-settlement and its settlement: the
  // pending transaction is dropped.
  BillOne();
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  // The link is written behind the plug-in's back, as a second till could do between the two
  // steps. ssBalance must therefore look at the bill again before it confirms and must not rely on
  // what the pre-settlement saw.
  Db.Execute("update RetailBillIndex set SS_ID = 1 where billid = 1");
  TakeScreen();
  EXPECT_FALSE(Plug->ssBalance());
  EXPECT_TRUE(ScreenHas("不能重复结算")) << Out.str();
  EXPECT_EQ(Centre("pending"), "");
  EXPECT_EQ(CentreSettlements().size(), 2u);
  // The link is taken off again so that the same bill can go through a regular settlement below;
  // otherwise that one would be refused because of the row written by hand.
  Db.Execute("update RetailBillIndex set SS_ID = null where billid = 1");

  // Settled once, the bill is refused the second time.
  ASSERT_TRUE(SettleCurrent());
  ASSERT_TRUE(Plug->GetSBCard(info));
  BillOne();
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("不能重复结算")) << Out.str();
  EXPECT_EQ(CentreSettlements().size(), 3u);
}

// ---- reversal ---------------------------------------------------------------------------------------------

struct TYbChosen {
  // Confirm stands for the cashier's choice in the look-up: false means that the window was closed
  // without choosing a settlement.
  bool Confirm = true;
  Integer BillID = 0, SSID = 0;
  String Xflh, Centno, Zftype, Grcode, Settle;
  std::vector<std::pair<String, double>> Payments;
};
// The look-up hook is a plain function pointer and cannot carry the fixture with it, so the choice
// reaches it through this pointer. It is set only while a YbReback test runs.
TYbChosen* gYbChosen = nullptr;

bool YbTestLookUp(Integer& bill, Integer& ssid, String& xflh, String& centno, String& zftype, String& grcode,
                  String& settle, TPlugParams* pay) {
  // Both a missing choice and a declined one answer false before any output is touched, so the
  // caller must not read the output parameters after a false answer.
  if (!gYbChosen || !gYbChosen->Confirm) return false;
  bill = gYbChosen->BillID;
  ssid = gYbChosen->SSID;
  xflh = gYbChosen->Xflh;
  centno = gYbChosen->Centno;
  zftype = gYbChosen->Zftype;
  grcode = gYbChosen->Grcode;
  settle = gYbChosen->Settle;
  pay->Clear();
  // As the look-up does: the payments of one account summed.
  std::vector<std::pair<String, double>> summed;
  for (const auto& [arec, total] : gYbChosen->Payments) {
    // The list is searched in order and a new account is added at its end, so the accounts reach
    // the caller in the order in which they were first met. For 20 and 27.5 on account "1" the
    // result is one entry of 47.5.
    auto it = std::find_if(summed.begin(), summed.end(), [&](const auto& p) { return p.first == arec; });
    if (it == summed.end())
      summed.emplace_back(arec, total);
    else
      it->second += total;
  }
  for (const auto& [arec, total] : summed) pay->Add(arec, Variant(total));
  return true;
}

class YbReback : public InsuranceFixture {
 protected:
  void SetUp() override {
    InsuranceFixture::SetUp();
    // The hook is set after the base SetUp, so the fixture is complete before the reversal can ask
    // for a choice. Tests that call TearDown and SetUp in a loop pass through here again and keep
    // the hook that way.
    showSelrebackSettleFrm = &YbTestLookUp;
    gYbChosen = &Chosen;
  }
  void TearDown() override {
    // Both globals are cleared before the base class takes the world down, because gYbChosen
    // points into this object. A later test of another fixture would otherwise find a hook that
    // reads a destroyed choice.
    showSelrebackSettleFrm = nullptr;
    gYbChosen = nullptr;
    InsuranceFixture::TearDown();
  }
  // Settles bill 1 and chooses it for the reversal as the look-up would.
  void SettleAndChoose() {
    BillOne();
    ASSERT_TRUE(SettleCurrent());
    // The card is dropped so that the reversal starts without one. It has to get by on the values
    // of the stored settlement, which are read from the host just below.
    Plug->ClearCardInfo();
    TDataPacket p = Db.Query("select r.BillID, y.ID, y.LogID, y.yab139, y.aka130_out, y.aac001_out, y.SettleID"
                             " from RetailBillIndex r, YB_RetailSSPayInfo y where r.SS_ID = y.ID and r.billid = 1");
    ASSERT_EQ(p.Records.size(), 1u);
    const auto& r = p.Records[0];
    Chosen.BillID = r[0].AsInteger();
    Chosen.SSID = r[1].AsInteger();
    Chosen.Xflh = VarToStr(r[2]);
    Chosen.Centno = VarToStr(r[3]);
    Chosen.Zftype = VarToStr(r[4]);
    Chosen.Grcode = VarToStr(r[5]);
    Chosen.Settle = VarToStr(r[6]);
    // The sale's 47.5 is split into two payments on the same account, so that the summing in the
    // look-up has something to do. The reversal test checks that a single line of 47.5 reaches the
    // account window.
    Chosen.Payments = {{"1", 20}, {"1", 27.5}};
    TakeScreen();
  }
  // Counts return bills of bill 1 only, whatever Chosen says. A result of 2 would mean that goods
  // were taken back twice, so the tests compare with an exact number.
  Integer Returns() { return Scalar("select count(*) from RetailBillIndex where billtype = 152 and RebackID = 1"); }
  // Reads the deleted mark of the chosen settlement. Scalar gives 0 both for an unmarked row and
  // for one that does not exist, so a 0 here proves the lack of a mark only when the row is known
  // to be there.
  Integer Marked() { return Scalar("select deleted from YB_RetailSSPayInfo where ID = " + IntToStr(Chosen.SSID)); }

  TYbChosen Chosen;
};

TEST_F(YbReback, AReversalCancelsAtTheCentreReversesTheBillAndMarksTheSettlement) {
  SettleAndChoose();
  StoredSale("LS-2017-06-28-0001");
  // Someone else's card in the reader has nothing to do with the reversal.
  Centre("card 10000002");
  EXPECT_TRUE(Plug->CanelBalance());
  EXPECT_EQ(YBCard, nullptr);
  EXPECT_EQ(CentreState(Chosen.Settle), "cancelled");
  EXPECT_EQ(Returns(), 1);
  EXPECT_EQ(Marked(), 1);
  EXPECT_EQ(Centre("balance 10000001"), "500.00");
  EXPECT_TRUE(ScreenHas("取消结算操作成功!"));
  // One account's payments reach the account window summed.
  EXPECT_TRUE(ScreenHas("Account 1=47.5 -> Yes")) << Out.str();
  // Scalar reads whole numbers only, so the sum is multiplied by ten before the cast: the return
  // bill's lines come to -47.5, which reads -475. The sign shows that the return carries the goods
  // back and does not sell them again.
  EXPECT_EQ(Scalar("select cast(sum(b.Total) * 10 as integer) from RetailBill b join RetailBillIndex r on r.billid = b.billid"
                   " where r.billtype = 152 and r.RebackID = 1"),
            -475);
}

// The cancellation request ("42") refused or its answer lost: nothing was
// cancelled, the cashier is told so and that it can be tried again, and
// the retry cancels once.
TEST_F(YbReback, ALostReplyToTheRequestSaysNothingChangedAndTheRetryCancels) {
  // In the first case the centre takes the request and its answer is lost, in the second it
  // refuses. Both must look the same to the cashier, because the request alone changes nothing:
  // the settlement stands until a confirm follows. The fault hits one call, so the second reversal
  // goes through without clearing anything.
  for (const char* fault : {"fail 42 after 1", "fail 42 before 1"}) {
    SCOPED_TRACE(fault);
    TearDown();
    SetUp();
    SettleAndChoose();
    StoredSale("LS-2017-06-28-0001");
    Centre(fault);
    EXPECT_FALSE(Plug->CanelBalance());
    EXPECT_TRUE(ScreenHas("取消结算没有进行，医保结算和单据都没有改变，可以重新执行取消结算")) << Out.str();
    EXPECT_EQ(CentreState(Chosen.Settle), "settled");
    EXPECT_EQ(Returns(), 0);
    EXPECT_EQ(Marked(), 0);
    EXPECT_FALSE(FileExists(TYBJournal::FileName()));
    EXPECT_TRUE(Plug->CanelBalance());
    EXPECT_EQ(CentreState(Chosen.Settle), "cancelled");
    EXPECT_EQ(Returns(), 1);
    EXPECT_EQ(Centre("balance 10000001"), "500.00");
  }
}

// Till 1 settles an unsaved sale of person 10000001 and loses the outcome;
// the till restarts. Another sale, of person 10000002, is settled, saved
// and linked, and ends up under the same number (numbers of unsaved sales
// repeat across tills and restarts). The waiting settlement goes to
// neither that sale nor that person; it is told once, with how to reach
// it, and the reversal's look-up cancels it by its settlement number.
TEST_F(YbReback, AWaitingSettlementGoesOnlyToItsPersonsSaleAndStaysReachable) {
  const std::vector<THostRetailDocument::TLine> lines = {{"00001", 2, 18.5, 37}, {"00002", 1, 12, 12}};
  NewSale(lines);
  const String code = Doc->GetBillCode();
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String first = YBCard->SettleID();
  Centre("fail confirm after 2");
  Centre("fail Q48 before 1");
  EXPECT_FALSE(Plug->ssBalance());
  Centre("fail clear");
  // The till restarts.
  Plug = nullptr;
  FreeYBCard();
  Plug = ComPtr<TVmPlugTrans>(Create<TVmPlugTrans>());

  // The other person's sale: resolved the first outcome on the way, not
  // refused for it, settled, saved, linked to its own settlement.
  Centre("card 10000002");
  NewSale(lines);
  ComPtr<THostRetailDocument> other = Doc;
  TakeScreen();
  // The first step, the card read, asks the centre about the open settlement and reports it. That
  // settlement then waits for its sale, but it belongs to person 10000001 and so does not hold up
  // the sale of 10000002.
  ASSERT_TRUE(SettleCurrent()) << Out.str();
  const String second = YBCard->SettleID();
  EXPECT_TRUE(ScreenHas("医保结算号" + first + "的结算结果已核实：医保中心已结算")) << Out.str();
  other->Save(Db);
  OleVariant data;
  // AfterSave is what links this settlement, as the sale had no bill row when it was settled. The
  // query below checks that the bill got its own settlement and not the one that was already
  // waiting.
  EXPECT_TRUE(Plug->AfterSave(data));
  const Integer otherBill = other->GetBillID();
  auto settlementOfBill = [&](Integer bill) {
    TDataPacket p = Db.Query("select y.SettleID from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID"
                             " where r.billid = ?1",
                             {Variant(bill)});
    return p.Records.empty() ? String() : VarToStr(p.Records[0][0]);
  };
  EXPECT_EQ(settlementOfBill(otherBill), second);
  // The saved bill is given the number of the lost sale, which makes the number alone a misleading
  // match. The lines and the total are equal too, so only the person and the existing link can
  // show that this is another sale.
  Db.Execute("update RetailBillIndex set BillCode = ?1 where billid = ?2", {Variant(code), Variant(otherBill)});
  Plug->ClearCardInfo();

  // Any card read now: the first settlement has no sale; said once.
  TakeScreen();
  ASSERT_TRUE(Plug->GetSBCard(info));
  EXPECT_TRUE(ScreenHas("医保结算号" + first + "（参保人10000001，" + AmountsOf(first) + "）没有对应的零售单：零售单" +
                        code + "已是另一笔销售（已关联另一医保结算）。此结算不会关联到单据；如需退还，请在“取消结算”中选择“医保结算号”，输入" +
                        first + "查找并取消此结算。"))
      << Out.str();
  EXPECT_EQ(settlementOfBill(otherBill), second);
  // Once the cashier has been told, the entry leaves the journal, and the second card read below
  // must not mention the number again. The stored row remains, and through it the settlement can
  // still be found and cancelled.
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  Plug->ClearCardInfo();
  TakeScreen();
  ASSERT_TRUE(Plug->GetSBCard(info));
  EXPECT_FALSE(ScreenHas(first)) << Out.str();

  // The look-up finds it by its number, without a bill; the reversal
  // cancels it at the centre and marks it, touching no bill.
  TDataPacket p = Db.Query("select ID, LogID, yab139, aka130_out, aac001_out from YB_RetailSSPayInfo where SettleID = ?1",
                           {Variant(first)});
  ASSERT_EQ(p.Records.size(), 1u);
  // The choice has bill 0 and no payments, as the look-up would return a settlement without a
  // sale. The reversal then has to skip the stage that writes a return bill, which the unchanged
  // number of bills confirms below.
  Chosen = TYbChosen{true, 0, p.Records[0][0].AsInteger(), VarToStr(p.Records[0][1]), VarToStr(p.Records[0][2]),
                     VarToStr(p.Records[0][3]), VarToStr(p.Records[0][4]), first, {}};
  const Integer bills = Scalar("select count(*) from RetailBillIndex");
  TakeScreen();
  EXPECT_TRUE(Plug->CanelBalance()) << Out.str();
  EXPECT_EQ(CentreState(first), "cancelled");
  EXPECT_EQ(CentreState(second), "settled");
  // The first settlement's 19.60 goes back to the account of person 10000001, which returns from
  // 480.40 to 500.00, while the settlement of the other person stays untouched.
  EXPECT_EQ(Centre("balance 10000001"), "500.00");
  EXPECT_EQ(Scalar("select deleted from YB_RetailSSPayInfo where SettleID = '" + first + "'"), 1);
  EXPECT_EQ(Scalar("select count(*) from RetailBillIndex"), bills);
  EXPECT_EQ(settlementOfBill(otherBill), second);
}

// A sale settled before it was saved is linked when the host saves it; a
// bill of its number but another total is another sale.
TEST_F(YbSettle, ASaleSettledBeforeItIsSavedIsLinkedWhenSavedAndOnlyToItsTotal) {
  const std::vector<THostRetailDocument::TLine> lines = {{"00001", 2, 18.5, 37}, {"00002", 1, 12, 12}};
  NewSale(lines);
  ASSERT_TRUE(SettleCurrent());
  const String settleID = YBCard->SettleID();
  // Until then the person's next settlement is refused.
  ComPtr<THostRetailDocument> sale = Doc;
  NewSale(lines);
  TakeScreen();
  EXPECT_FALSE(Plug->ssEvaluateBalance());
  EXPECT_TRUE(ScreenHas("请完成并保存零售单" + sale->GetBillCode())) << Out.str();
  // The host saves it (its save begins with BeforeSave on it).
  OleVariant data;
  // The draft became the current document in the meantime, so the sale has to take its place
  // before BeforeSave, which looks at the current document. The draft is current again when
  // AfterSave runs, so AfterSave must find the saved bill by what the waiting settlement recorded.
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(sale.Get());
  EXPECT_TRUE(Plug->BeforeSave(data)) << Out.str();
  VmMainTransinfo = static_cast<IVmMainTransinfo*>(Doc.Get());
  sale->Save(Db);
  EXPECT_TRUE(Plug->AfterSave(data));
  EXPECT_EQ(Scalar("select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID where r.billid = " +
                   IntToStr(sale->GetBillID()) + " and y.SettleID = '" + settleID + "'"),
            1);
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  // With the first settlement linked, nothing waits for this person any more and the same draft
  // that was refused above is accepted. The pre-settlement is only a probe and is cleared at once,
  // so that it leaves no pending transaction.
  EXPECT_TRUE(Plug->ssEvaluateBalance());
  Plug->ssClearEvaluateBalance();

  // The same again, but the bill under its number holds another total.
  NewSale(lines);
  ASSERT_TRUE(SettleCurrent());
  const String waiting = YBCard->SettleID();
  // This bill carries the right number and date but a total of 12, whereas the settlement is for
  // 49. Linking them would make a small sale look paid by a larger settlement, so the total has to
  // agree as well.
  Db.Execute("insert into RetailBillIndex (billid, BillCode, BillDate, Total, billtype) values (990, ?1, ?2, 12, 151)",
             {Variant(Doc->GetBillCode()), Variant(Format_Date(Date()))});
  TakeScreen();
  EXPECT_TRUE(Plug->AfterSave(data));
  EXPECT_TRUE(ScreenHas("医保结算号" + waiting)) << Out.str();
  EXPECT_TRUE(ScreenHas("已是另一笔销售（单据金额12.00元，本结算49.00元）")) << Out.str();
  // A null SS_ID reads as 0 through Scalar, so this says that the bill was left unlinked. The
  // entry is nevertheless gone from the journal, since the cashier has been told and the number is
  // taken by another sale.
  EXPECT_EQ(Scalar("select SS_ID from RetailBillIndex where billid = 990"), 0);
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
}

TEST_F(YbReback, ClosingTheLookUpOrRefusingTheAccountsEndsWithNothingDone) {
  SettleAndChoose();
  StoredSale("LS-2017-06-28-0001");
  // The reversal can be given up at two points: in the look-up and, after a choice, in the account
  // window. Both come before the centre is asked for anything, so the settlement still stands and
  // there is no return bill after either.
  Chosen.Confirm = false;
  EXPECT_FALSE(Plug->CanelBalance());
  Chosen.Confirm = true;
  Doc->SetAccountAnswer(false);
  EXPECT_FALSE(Plug->CanelBalance());
  EXPECT_EQ(CentreState(Chosen.Settle), "settled");
  EXPECT_EQ(Returns(), 0);
}

TEST_F(YbReback, AfterEachFailureTheNextReversalFinishesWithoutRepeatingAStage) {
  using W = THostFaults::TWhen;
  // A reversal runs in three stages: the centre's cancellation, the host's return bill and the
  // mark on the stored settlement. The last three columns say how far it came. A failure "after"
  // has done its work, as in "reversal after" with one return bill and no mark, and the retry must
  // carry on from there and not write a second one.
  struct {
    const char* Name;
    std::vector<const char*> CentreFaults;
    std::vector<std::tuple<const char*, W, Integer>> HostFaults;
    const char* Message;
    const char* CentreState;  // after the failure
    Integer Returns, Marked;
  } cases[] = {
      {"42 before", {"fail 42 before 1"}, {}, "医保中心模拟故障", "settled", 0, 0},
      {"confirm before twice", {"fail confirm before 2"}, {}, "取消结算操作失败，已经撤销操作！", "settled", 0, 0},
      {"reversal before", {}, {{"XF_YBKV_RebackRetail", W::Before, 1}},
       "医保中心已取消结算，单据冲销失败，请重新执行取消结算！", "cancelled", 0, 0},
      {"reversal after", {}, {{"XF_YBKV_RebackRetail", W::After, 1}},
       "医保中心已取消结算，单据冲销失败，请重新执行取消结算！", "cancelled", 1, 0},
      {"mark before", {}, {{"ExecuteSQL", W::Before, 1}}, "医保中心已取消结算，单据冲销失败，请重新执行取消结算！",
       "cancelled", 1, 0},
      {"mark after", {}, {{"ExecuteSQL", W::After, 1}}, "医保中心已取消结算，单据冲销失败，请重新执行取消结算！",
       "cancelled", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    SettleAndChoose();
    StoredSale("LS-2017-06-28-0001");
    // The settlement was confirmed in SettleAndChoose before the faults are armed, so a plain
    // "confirm" here can only strike the confirm of the cancellation.
    for (const char* f : c.CentreFaults) Centre(f);
    for (const auto& [name, when, n] : c.HostFaults) Main->Faults().FailNext(name, when, n);
    EXPECT_FALSE(Plug->CanelBalance());
    EXPECT_TRUE(ScreenHas(c.Message));
    EXPECT_EQ(CentreState(Chosen.Settle), c.CentreState);
    EXPECT_EQ(Returns(), c.Returns);
    EXPECT_EQ(Marked(), c.Marked);
    Main->Faults().Clear();
    Centre("fail clear");
    TakeScreen();
    // The second reversal uses the same choice. Its checks are the same for all cases: cancelled
    // at the centre, exactly one return bill, one mark and an empty journal, no matter which stage
    // had failed.
    EXPECT_TRUE(Plug->CanelBalance());
    EXPECT_EQ(CentreState(Chosen.Settle), "cancelled");
    EXPECT_EQ(Returns(), 1);
    EXPECT_EQ(Marked(), 1);
    EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  }
}

TEST_F(YbReback, LostAnswersAtEveryConfirmAndCancelEndWithBothSidesAgreeing) {
  // Journal marks the cases in which even the question went unanswered. Only those leave the
  // reversal open; in the others the centre's answer decides at once whether the stages at the
  // host are carried out or the whole is reported as undone.
  struct {
    const char* Name;
    std::vector<const char*> CentreFaults;
    bool Answer;
    const char* Message;
    const char* CentreState;  // after the reversal
    Integer Returns, Marked;
    bool Journal;
  } cases[] = {
      {"confirm lost twice: the centre is asked", {"fail confirm after 2"}, true, "取消结算操作成功!", "cancelled", 1, 1,
       false},
      {"confirm lost twice, the question too", {"fail confirm after 2", "fail Q48 before 1"}, false,
       "取消结算的结果未知", "cancelled", 0, 0, true},
      {"confirm refused twice, the cancel lost", {"fail confirm before 2", "fail cancel after 1"}, false,
       "取消结算操作失败，已经撤销操作！", "settled", 0, 0, false},
      {"confirm refused twice, the cancel lost, the question too",
       {"fail confirm before 2", "fail cancel after 1", "fail Q48 before 1"}, false, "取消结算的结果未知", "settled", 0,
       0, true},
      {"the 42 lost", {"fail 42 after 1"}, false, "医保中心模拟故障", "settled", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    SettleAndChoose();
    StoredSale("LS-2017-06-28-0001");
    for (const char* f : c.CentreFaults) Centre(f);
    EXPECT_EQ(Plug->CanelBalance(), c.Answer);
    EXPECT_TRUE(ScreenHas(c.Message)) << Out.str();
    EXPECT_EQ(CentreState(Chosen.Settle), c.CentreState);
    EXPECT_EQ(Returns(), c.Returns);
    EXPECT_EQ(Marked(), c.Marked);
    EXPECT_EQ(FileExists(TYBJournal::FileName()), c.Journal);

    // The next initialisation asks the centre, finishes what it holds and
    // tells what the unanswered reversal became.
    Centre("fail clear");
    TakeScreen();
    ASSERT_TRUE(Plug->ssInit());
    EXPECT_FALSE(FileExists(TYBJournal::FileName()));
    bool cancelled = CentreState(Chosen.Settle) == "cancelled";
    // Only an outcome that was left open is reported by ssInit, since in the other cases the
    // cashier already had the final answer. The text depends on what the centre holds: the
    // reversal has been completed, or the settlement still stands.
    if (c.Journal) {
      EXPECT_TRUE(ScreenHas(cancelled ? "医保结算号" + Chosen.Settle +
                                            "的取消结算已完成：零售单LS-2017-06-28-0001已冲销，退货单"
                                            "LS-2017-06-28-0001-TH；原结算" + AmountsOf(Chosen.Settle) + "。"
                                      : "医保结算号" + Chosen.Settle +
                                            "的取消结算结果已核实：医保中心没有取消结算，零售单LS-2017-06-28-0001仍为医保结算"))
          << Out.str();
    }
    EXPECT_EQ(Returns(), cancelled ? 1 : 0);
    EXPECT_EQ(Marked(), cancelled ? 1 : 0);
    EXPECT_DOUBLE_EQ(double(AnswerNumber(Centre("balance 10000001"))), cancelled ? 500 : 485.2);
    Plug->ssFree();
    // Where the centre did not cancel, the settlement is intact and can be reversed in the normal
    // way. This shows that the cleared journal entry does not stand in the way of a new attempt.
    if (!cancelled) {
      TakeScreen();
      EXPECT_TRUE(Plug->CanelBalance());
      EXPECT_EQ(CentreState(Chosen.Settle), "cancelled");
      EXPECT_EQ(Returns(), 1);
      EXPECT_EQ(Marked(), 1);
    }
  }
}

TEST_F(YbReback, AnUnansweredCancellationIsFinishedByTheNextReversal) {
  SettleAndChoose();
  StoredSale("LS-2017-06-28-0001");
  Centre("fail confirm after 2");
  Centre("fail Q48 before 1");
  EXPECT_FALSE(Plug->CanelBalance());
  EXPECT_EQ(CentreState(Chosen.Settle), "cancelled");
  TakeScreen();
  // No fault has to be cleared, as the counts are used up. The second reversal finishes the entry
  // from the journal and answers true, since the till has not yet been told of a success and still
  // has to refund. Compare the reversal chosen again after a success, which is refused.
  EXPECT_TRUE(Plug->CanelBalance());
  EXPECT_TRUE(ScreenHas("取消结算操作成功!"));
  EXPECT_TRUE(ScreenHas("医保结算号" + Chosen.Settle + "的取消结算已完成：零售单LS-2017-06-28-0001已冲销，退货单"
                        "LS-2017-06-28-0001-TH；原结算" + AmountsOf(Chosen.Settle) + "。"))
      << Out.str();
  EXPECT_EQ(Returns(), 1);
  EXPECT_EQ(Marked(), 1);
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
}

TEST_F(YbReback, ASettlementTheCentreCancelledAlreadyIsReversedHere) {
  SettleAndChoose();
  StoredSale("LS-2017-06-28-0001");
  // The centre's cancellation went through without the host hearing of it.
  String msg;
  // The request and the confirm are sent directly through the transport, so neither the host nor
  // the journal learns of them. The reversal must then accept that the centre holds the settlement
  // as cancelled and do the two host stages that are missing.
  ASSERT_TRUE(YBCZ(Chosen.Xflh, Chosen.Centno, Chosen.Zftype, Chosen.Grcode, Chosen.Settle, msg)) << msg;
  ASSERT_TRUE(yh_interface_confirm(msg)) << msg;
  ASSERT_EQ(CentreState(Chosen.Settle), "cancelled");
  EXPECT_TRUE(Plug->CanelBalance());
  EXPECT_TRUE(ScreenHas("取消结算操作成功!"));
  EXPECT_EQ(Returns(), 1);
  EXPECT_EQ(Marked(), 1);
  EXPECT_EQ(Centre("balance 10000001"), "500.00");
}

// The settlement was cancelled and the bill reversed already: a reversal
// chosen again (a look-up left open, a second till) is refused and says
// so, and answers false, so that the till does not refund twice. A
// settlement whose bill has its return bill but lost its mark is refused
// as well, and marked.
TEST_F(YbReback, AReversalOfASettlementReversedAlreadyIsRefused) {
  SettleAndChoose();
  StoredSale("LS-2017-06-28-0001");
  ASSERT_TRUE(Plug->CanelBalance());
  const String refused = "零售单LS-2017-06-28-0001的医保结算（医保结算号" + Chosen.Settle +
                         "）已经取消，单据已冲销（退货单LS-2017-06-28-0001-TH），不能重复取消结算！";
  // The first round repeats the reversal with everything in place. The second takes the mark off
  // beforehand; the return bill alone must be enough for the refusal, and the mark has to be back
  // afterwards, as the check for 1 below demands.
  for (const char* unmark : {"", "update YB_RetailSSPayInfo set deleted = 0 where ID = "}) {
    SCOPED_TRACE(unmark);
    if (*unmark) Db.Execute(unmark + IntToStr(Chosen.SSID));
    TakeScreen();
    EXPECT_FALSE(Plug->CanelBalance());
    EXPECT_TRUE(ScreenHas(refused)) << Out.str();
    EXPECT_FALSE(ScreenHas("取消结算操作成功!"));
    EXPECT_EQ(Returns(), 1);
    EXPECT_EQ(Marked(), 1);
    EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  }
  EXPECT_EQ(Centre("balance 10000001"), "500.00");
}

TEST_F(YbReback, TheHostsReversalRefusesOtherBillsAndRepeatsWithoutWork) {
  // The first three calls are turned down with a result other than 0, among them settlement 99 for
  // bill 1, which is not linked to it. The last two are the same call twice: both answer 0, but
  // only the first writes a return bill, so a reversal whose answer was lost can simply be
  // repeated.
  struct {
    Integer Bill, SSID, Result;
  } cases[] = {{904, 0, 1}, {903, 2, 1}, {1, 99, 2}, {901, 1, 0}, {901, 1, 0}};
  for (const auto& c : cases) {
    TProcCall call;
    call.ParamNames = {"@szDate", "@nBillnumberid", "@SS_ID"};
    call.ParamValues = {Variant("2017-07-01 10:00:00"), Variant(c.Bill), Variant(c.SSID)};
    EXPECT_EQ(Db.RunProc("XF_YBKV_RebackRetail", call), c.Result) << c.Bill;
  }
  EXPECT_EQ(Scalar("select count(*) from RetailBillIndex where RebackID = 901 and billtype = 152"), 1);
}

// ---- the journal ----------------------------------------------------------------------------------------

using YbJournal = InsuranceFixture;

TEST_F(YbJournal, AnUnreadableJournalIsMovedAsideAndNamed) {
  // The text breaks off inside an element, as a file cut short would. Load must throw and not
  // answer an empty list, because an empty journal would mean that no settlement is open; the
  // content is kept under another name for someone to look at.
  WriteFileText(TYBJournal::FileName(), "<journal><entry><kind>x");
  try {
    TYBJournal::Load();
    ADD_FAILURE();
  } catch (const EYBJournalError& e) {
    EXPECT_NE(e.Message().find("YBJournal.xml.bad-"), String::npos) << e.Message();
  }
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  for (const String& f : ListFiles(DataPath(), "YBJournal.xml.bad-*")) DeleteFile(DataPath() + "/" + f);
}

// Journals damaged within one second (a till whose every read finds the
// file damaged again): each is set aside under a name of its own, none
// overwrites another, and the journal is free for the next sale.
TEST_F(YbJournal, JournalsDamagedWithinOneSecondAreEachSetAside) {
  // The name of a file set aside depends on the time, so the clock is held still to make the three
  // names collide. Without that the test would depend on how fast it runs.
  Sys().SetNow(45000.5);
  const String damaged[] = {"<journal><entry><kind>x", "<journal><entry><kind>y", "<journal><entry><kind>z"};
  std::vector<String> names;
  for (const String& text : damaged) {
    WriteFileText(TYBJournal::FileName(), text);
    try {
      TYBJournal::Load();
      ADD_FAILURE();
    } catch (const EYBJournalError& e) {
      const String m = e.Message();
      // The new name is cut out of the message between the quotation marks, so the test follows
      // the same route as a person who reads it. The marks take several bytes each, which is why
      // the start is moved on by the size of the whole label.
      const size_t at = m.find("已另存为“");
      ASSERT_NE(at, String::npos) << m;
      const size_t from = at + String("已另存为“").size();
      const size_t to = m.find("”", from);
      ASSERT_NE(to, String::npos) << m;
      names.push_back(DataPath() + "/" + m.substr(from, to - from));
    }
    EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  }
  Sys().SetNow(0);
  ASSERT_EQ(names.size(), 3u);
  // The first file takes the plain name and the following ones get -2 and -3. Comparing the
  // contents below shows that each name still holds its own text and none was written over.
  EXPECT_EQ(names[1], names[0] + "-2");
  EXPECT_EQ(names[2], names[0] + "-3");
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ReadFileText(names[i]), damaged[i]) << names[i];
  EXPECT_TRUE(TYBJournal::Load().empty());
  for (const String& f : ListFiles(DataPath(), "YBJournal.xml.bad-*")) DeleteFile(DataPath() + "/" + f);
}

// Numbers a double cannot hold, written by hand or damaged: the journal
// still loads, the entry keeps them word for word and says so, and what
// loads saves and loads again to the same entries (the largest double and
// a sum binary cannot write short included). A number that cannot be
// written is refused, the journal left as it was.
TEST_F(YbJournal, NumbersADoubleCannotHoldKeepTheirEntryAndEverythingRoundTrips) {
  auto value = [](const char* name, const char* type, const char* text) {
    return String("<value><name>") + name + "</name><type>" + type + "</type><text>" + text + "</text></value>";
  };
  // The values probe both ends of a double. 1e400 overflows and 1e-400 underflows; the latter must
  // not quietly become 0, as that would be a different amount. 5e-324 is the smallest value a
  // double can hold and is accepted. The text value 1e400 is of type "s" and so is not treated as
  // a number at all.
  WriteFileText(TYBJournal::FileName(),
                "<journal><entry><kind>settle</kind><settleid>JS-9</settleid><billid>0</billid><ssid>0</ssid>"
                "<billcode>LS-NEW-0001</billcode><stages><stage>confirming</stage><stage>confirm unknown</stage>"
                "</stages><values>" +
                    value("@ykb001", "n", "1e400") + value("@ykb904", "n", "1.7976931348623157e308") +
                    value("@ykb902", "n", "0.30000000000000004") + value("@ykb903", "n", "INF") +
                    value("@ykb701", "n", "5e-324") + value("@ykb702", "n", "1e-400") +
                    value("@ykb703", "n", " -12.5 ") + value("@aac003", "s", "1e400") +
                    "</values></entry>"
                    "<entry><kind>reback</kind><settleid>JS-8</settleid><billid>3</billid><ssid>4</ssid><stages>"
                    "<stage>cancel unknown</stage></stages><values>" +
                    value("xflh", "s", "JY-8") + "</values></entry></journal>");
  std::vector<TYBJournalEntry> first = TYBJournal::Load();
  ASSERT_EQ(first.size(), 2u);
  const TYBJournalEntry& e = first[0];
  EXPECT_EQ(e.BillCode, "LS-NEW-0001");
  EXPECT_TRUE(e.Damaged());
  EXPECT_EQ(e.DamagedValues(), "@ykb001=1e400、@ykb903=INF、@ykb702=1e-400");
  // A refused number leaves its value empty rather than 0, so that code adding up or storing the
  // entry cannot take it for an amount of nothing. The original text is kept beside it and appears
  // in DamagedValues.
  EXPECT_TRUE(e.Values[0].Value.IsEmpty());
  EXPECT_EQ(e.Values[1].Value.AsDouble(), std::numeric_limits<double>::max());
  EXPECT_EQ(e.Values[2].Value.AsDouble(), 0.1 + 0.2);
  EXPECT_EQ(e.Values[4].Value.AsDouble(), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(e.Values[6].Value.AsDouble(), -12.5);
  EXPECT_EQ(e.Value("@aac003"), "1e400");
  EXPECT_FALSE(first[1].Damaged());

  // The comparison is a lambda that returns nothing because gtest's fatal checks need a void
  // function. They end only the lambda, which is enough here: they keep the loops from reading
  // past the shorter list.
  auto same = [](const std::vector<TYBJournalEntry>& a, const std::vector<TYBJournalEntry>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].Kind, b[i].Kind);
      EXPECT_EQ(a[i].SettleID, b[i].SettleID);
      EXPECT_EQ(a[i].BillID, b[i].BillID);
      EXPECT_EQ(a[i].SSID, b[i].SSID);
      EXPECT_EQ(a[i].BillCode, b[i].BillCode);
      EXPECT_EQ(a[i].Stages, b[i].Stages);
      ASSERT_EQ(a[i].Values.size(), b[i].Values.size());
      for (size_t k = 0; k < a[i].Values.size(); ++k) {
        const TYBJournalValue &x = a[i].Values[k], &y = b[i].Values[k];
        SCOPED_TRACE(x.Name);
        EXPECT_EQ(x.Name, y.Name);
        EXPECT_EQ(x.Refused, y.Refused);
        EXPECT_EQ(x.RefusedText, y.RefusedText);
        EXPECT_EQ(x.Value.VType(), y.Value.VType());
        if (x.Value.IsNumeric()) {
          EXPECT_EQ(x.Value.AsDouble(), y.Value.AsDouble());
          // 0 and -0 compare equal, so the sign is checked separately; a sign lost in writing
          // would otherwise go unnoticed.
          EXPECT_EQ(std::signbit(x.Value.AsDouble()), std::signbit(y.Value.AsDouble()));
        } else {
          EXPECT_EQ(VarToStr(x.Value), VarToStr(y.Value));
        }
      }
    }
  };
  TYBJournal::Save(first);
  std::vector<TYBJournalEntry> second = TYBJournal::Load();
  same(first, second);
  const String text = ReadFileText(TYBJournal::FileName());
  TYBJournal::Save(second);
  same(first, TYBJournal::Load());
  // Saving what was loaded gives the same bytes again. Repeated loading and saving therefore
  // cannot make the numbers drift or wear down the refused texts a little each time.
  EXPECT_EQ(ReadFileText(TYBJournal::FileName()), text);
  EXPECT_TRUE(ListFiles(DataPath(), "YBJournal.xml.bad-*").empty());

  TYBJournalEntry bad;
  bad.Kind = "settle";
  bad.SettleID = "JS-10";
  bad.Values = {{"@ykb001", Variant(std::numeric_limits<double>::infinity())}};
  // Infinity has no text that would load again as a number, so Put throws. The file must be
  // unchanged afterwards, as it may hold open settlements that have nothing to do with the bad
  // entry.
  EXPECT_THROW(TYBJournal::Put(bad), EYBJournalError);
  EXPECT_EQ(ReadFileText(TYBJournal::FileName()), text);
  TYBJournal::Save({});
}

// An entry holding a number that cannot be read is still asked after and
// kept: the settlement the centre holds is not stored with a wrong figure,
// and stored once the number is put right.
TEST_F(YbJournal, ASettlementWithAnUnreadableNumberIsNotStoredUntilItIsPutRight) {
  BillOne();
  OleVariant info;
  ASSERT_TRUE(Plug->GetSBCard(info));
  ASSERT_TRUE(Plug->ssEvaluateBalance());
  const String settleID = YBCard->SettleID();
  Centre("fail confirm after 2");
  Centre("fail Q48 before 1");
  EXPECT_FALSE(Plug->ssBalance());
  Centre("fail clear");
  const String journal = ReadFileText(TYBJournal::FileName());
  const String cell = "<name>@ykb001</name><type>n</type><text>";
  size_t at = journal.find(cell);
  ASSERT_NE(at, String::npos) << journal;
  at += cell.size();
  const size_t end = journal.find('<', at);
  // The original number is cut out and remembered, and 1e400 is put in its place. The rest of the
  // journal stays as the plug-in wrote it, so the entry is damaged in this one value only.
  const String right = journal.substr(at, end - at);
  WriteFileText(TYBJournal::FileName(), journal.substr(0, at) + "1e400" + journal.substr(end));
  TakeScreen();
  // ssInit still answers true: one damaged entry must not keep the till from working. It tells the
  // cashier what the centre holds and which value cannot be read, stores nothing and leaves the
  // entry in the journal.
  ASSERT_TRUE(Plug->ssInit());
  EXPECT_TRUE(ScreenHas("@ykb001=1e400")) << Out.str();
  EXPECT_TRUE(ScreenHas("医保中心已结算，统筹基金支付（金额无法读取）元")) << Out.str();
  EXPECT_EQ(Scalar("select count(*) from YB_RetailSSPayInfo where SettleID = '" + settleID + "'"), 0);
  EXPECT_TRUE(FileExists(TYBJournal::FileName()));
  Plug->ssFree();

  const String kept = ReadFileText(TYBJournal::FileName());
  // The journal may have been written anew during ssInit, so the damaged text is looked for again
  // in the current file. It has to be there word for word, because the correction below replaces
  // exactly that text.
  ASSERT_NE(kept.find("1e400"), String::npos);
  WriteFileText(TYBJournal::FileName(), StringReplaceAll(kept, "1e400", right));
  ASSERT_TRUE(Plug->ssInit());
  EXPECT_EQ(Scalar("select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID"
                   " where r.billid = 1 and y.deleted = 0 and y.SettleID = '" + settleID + "'"),
            1);
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
  Plug->ssFree();
}

TEST_F(YbJournal, EntriesRoundTrip) {
  TYBJournalEntry e;
  e.Kind = "settle";
  // The number contains an apostrophe, an ampersand and a less-than sign, which have to be escaped
  // in the file and restored on loading. Find and Remove compare against the restored form, so
  // both are called with the same text.
  e.SettleID = "JS'1&<";
  e.BillID = 7;
  e.SSID = 9;
  e.AddStage("stored");
  e.Values = {{"@a", Variant("x'y")}, {"@b", Variant(12.5)}};
  TYBJournal::Put(e);
  TYBJournalEntry back;
  ASSERT_TRUE(TYBJournal::Find("settle", "JS'1&<", back));
  EXPECT_EQ(back.BillID, 7);
  EXPECT_EQ(back.SSID, 9);
  EXPECT_TRUE(back.HasStage("stored"));
  EXPECT_EQ(back.Value("@a"), "x'y");
  EXPECT_EQ(back.Values[1].Value.AsDouble(), 12.5);
  TYBJournal::Remove("settle", "JS'1&<");
  // Removing the last entry takes the file away as well. The other tests rely on this when they
  // take the absence of the file as proof that no settlement is left open.
  EXPECT_FALSE(FileExists(TYBJournal::FileName()));
}

}  // namespace
