/*
 * Keeps the definitions of the business-data kinds in parallel lists and answers lookups by kind
 * ID. AddKind appends one entry to each list, so a kind has the same position in all of them, and
 * ClearKinds empties them together. The name, procedure and master-data lists carry the ID in the
 * object slot, while the parameter list has it as text. On top of these, isNeedToShow decides
 * whether a grid and its form can feed a kind.
 */
#include "bizcontrols/rkAssitDataHelper.h"

#include "platform/rtl/Numbers.h"

namespace {

// The ID is stored in place of a pointer and must never be dereferenced or freed.
TObject* AssistIDObject(Integer AID) { return reinterpret_cast<TObject*>(intptr_t(AID)); }
Integer AssistObjectID(TObject* AObject) { return Integer(reinterpret_cast<intptr_t>(AObject)); }

// Returns the first match, or -1. An entry without an object counts as ID 0.
Integer AssistIndexOfID(TStringList* AList, Integer AID) {
  for (Integer i = 0; i < AList->Count(); ++i)
    if (AssistObjectID(AList->GetObject(i)) == AID) return i;
  return -1;
}

}  // namespace

TrkAssitDataHelper::TrkAssitDataHelper(TComponent* AOwner)
    : TComponent(AOwner),
      FNameList(MakeOwned<TStringList>()),
      FProcList(MakeOwned<TStringList>()),
      FParamsList(MakeOwned<TStringList>()),
      FBasicList(MakeOwned<TStringList>()),
      FNoShowTypeList(MakeOwned<TStringList>()) {}

TrkAssitDataHelper::~TrkAssitDataHelper() {
  // The definitions are components of this object and go with it; only
  // the lists holding them are freed here.
  for (Integer i = 0; i < FParamsList->Count(); ++i) FreeObject(FParamsList->GetObject(i));
}

// An ID is not checked for being present already; a second entry is appended, but lookups by ID
// keep finding the first.
void TrkAssitDataHelper::AddKind(Integer AID, const String& AName, const String& AProcName,
                                 const String& ABasicTypes, const std::vector<const TBusinessParamDefine*>& AParams) {
  FNameList->AddObject(AName, AssistIDObject(AID));
  FProcList->AddObject(AProcName, AssistIDObject(AID));
  FBasicList->AddObject(ABasicTypes, AssistIDObject(AID));
  auto* params = Create<TStringList>();
  for (const TBusinessParamDefine* p : AParams) {
    auto* copy = Create<TBusinessParamDefine>(this);
    p->doClone(copy);
    params->AddObject(copy->ParamName, copy);
  }
  FParamsList->AddObject(IntToStr(AID), params);
  FIDs.push_back(AID);
}

// The definitions are freed one by one, as they would otherwise stay on as components of this
// object until it is destroyed. The list of hidden kinds is kept.
void TrkAssitDataHelper::ClearKinds() {
  for (Integer i = 0; i < FParamsList->Count(); ++i) {
    auto* params = static_cast<TStringList*>(FParamsList->GetObject(i));
    for (Integer k = 0; k < params->Count(); ++k) FreeObject(static_cast<TComponent*>(params->GetObject(k)));
    FreeObject(params);
  }
  FParamsList->Clear();
  FNameList->Clear();
  FProcList->Clear();
  FBasicList->Clear();
  FIDs.clear();
  FParamBegin.clear();
  FParamEnd.clear();
}

// The pointers are borrowed and end with ClearKinds or this object, so a caller that edits or
// keeps them needs clones.
std::vector<TBusinessParamDefine*> TrkAssitDataHelper::ParamsOf(Integer AID) const {
  std::vector<TBusinessParamDefine*> out;
  const Integer i = FParamsList->IndexOf(IntToStr(AID));
  if (i < 0) return out;
  auto* params = static_cast<TStringList*>(FParamsList->GetObject(i));
  if (!params) return out;
  for (Integer k = 0; k < params->Count(); ++k)
    if (auto* p = dynamic_cast<TBusinessParamDefine*>(params->GetObject(k))) out.push_back(p);
  return out;
}

Integer TrkAssitDataHelper::GetBasicIndex(Integer AID) const { return AssistIndexOfID(FBasicList.get(), AID); }

Integer TrkAssitDataHelper::GetIndexByID(Integer AID) const { return AssistIndexOfID(FProcList.get(), AID); }

String TrkAssitDataHelper::GetStoreNameByID(Integer AID) const {
  const Integer i = GetIndexByID(AID);
  return i < 0 ? String() : FProcList->Get(i);
}

bool TrkAssitDataHelper::CanShow(Integer AID) const {
  return FNoShowTypeList->Count() == 0 || FNoShowTypeList->IndexOf(IntToStr(AID)) < 0;
}

bool TrkAssitDataHelper::isInTitle(Integer ABasicType, TStrings* AList) {
  return AList && AList->IndexOf(IntToStr(ABasicType)) >= 0;
}

// Each listed kind must come from the grid or a form control, and at least one from the grid. For
// "3,5" with 3 in the grid and 5 on the form the answer is true; with both only on the form it is
// false.
bool TrkAssitDataHelper::isNeedToShow(Integer AID, const TBasicTypes& ABasicTypes, TStrings* AControlsList) const {
  if (FNoShowTypeList->IndexOf(IntToStr(AID)) >= 0) return false;
  const Integer i = GetBasicIndex(AID);
  if (i < 0) return false;
  TOwned<TStringList> kinds = MakeOwned<TStringList>();
  kinds->SetCommaText(FBasicList->Get(i));
  bool inGrid = false;
  for (Integer k = 0; k < kinds->Count(); ++k) {
    Integer kind = 0;
    // A kind that is no number names nothing the grid or form could have.
    if (!TryStrToInt(Trim(kinds->Get(k)), kind)) return false;
    // These three are neither required nor counted, so a list made up of them alone gives false.
    if (kind == 0 || kind == 11 || kind == 14) continue;
    const bool gridHas = kind > 0 && kind < BasicTypeCount && ABasicTypes.Contains(TBasicType(kind));
    if (!gridHas && !isInTitle(kind, AControlsList)) return false;
    inGrid = inGrid || gridHas;
  }
  return inGrid;
}

// Hidden IDs are compared as text with IntToStr's output, so "7" hides kind 7 but "07" does not.
void TrkAssitDataHelper::SetNoShowTypeList(const String& v) {
  FNoShow = v;
  FNoShowTypeList->SetCommaText(v);
}
