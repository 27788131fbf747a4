// The insured person's card: one record for the sale in hand, read from the
// centre's card answer ("03") and completed by the pre-settlement.
//
// A failed read holds no card: a sale must never be pre-settled for an
// empty person.
#pragma once

#include "platform/rtl/Currency.h"
#include "platform/rtl/Object.h"

#define YB_CARD_PROPERTY(Type, Name)              \
 public:                                          \
  const Type& Name() const { return F##Name; }    \
  void Set##Name(const Type& value) { F##Name = value; } \
                                                  \
 private:                                         \
  Type F##Name{};

class TYBCard : public TObject {
  YB_CARD_PROPERTY(String, CardInfo)
  YB_CARD_PROPERTY(String, DetailData)
  YB_CARD_PROPERTY(String, CardNo)
  YB_CARD_PROPERTY(String, CardName)
  YB_CARD_PROPERTY(String, CardID)
  YB_CARD_PROPERTY(String, Sex)
  YB_CARD_PROPERTY(Integer, Age)
  YB_CARD_PROPERTY(String, UnitName)
  YB_CARD_PROPERTY(String, SFZNo)
  YB_CARD_PROPERTY(String, RYLB)
  YB_CARD_PROPERTY(String, GWY)
  YB_CARD_PROPERTY(Extended, Bala)
  YB_CARD_PROPERTY(String, SettleID)
  YB_CARD_PROPERTY(String, JFType)
  YB_CARD_PROPERTY(String, CenterName)
  YB_CARD_PROPERTY(String, Xfls)
  YB_CARD_PROPERTY(String, jyyzm)
  YB_CARD_PROPERTY(String, upmx)
  YB_CARD_PROPERTY(String, downmx)
  YB_CARD_PROPERTY(Extended, TSXELJ)
  YB_CARD_PROPERTY(Currency, ZFJE)
  YB_CARD_PROPERTY(Currency, Total)
  YB_CARD_PROPERTY(Extended, MXBYE)

 public:
  // Fills the record from a card answer; an empty answer only empties
  // CardInfo.
  void GetData(const String& AOutPutXML);
  // Empties every text and zeroes every number.
  void Clear();
};

#undef YB_CARD_PROPERTY

// The card of the sale in hand; null while none is held.
extern TYBCard* YBCard;

// Reads the card: 0 and the card held, or -1 with "刷卡操作被终止" shown and
// no card held.
Integer GetCard();
// Clears and frees the held card.
void FreeYBCard();

void UCardInfoInitialize();
void UCardInfoFinalize();
