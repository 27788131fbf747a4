// RkSelfBasicTypeSelector: the modal dialog that chooses records of a
// user-defined master-data kind (or, for the pseudo-kind 100000, of any
// of them) through a selector panel over the host's user-defined kind
// service. SelectMultSelfBasicData is the entry; this unit's
// initialisation hands it to the bound edits (SelectMultSelfBasicDataHook).
//
// Searching filters the kind's records in memory by full name, code or
// pinyin code: matches are kept in one pass as the dataset filters (no
// record is deleted), the text is found only at character boundaries
// (a letter never matches the trail byte of a double-byte character),
// and quotes, "%" or any length of text are plain text.
//
// Sound behaviour where the plain reading would fail:
// - Under the pseudo-kind a row's class path comes from the row's own kind.
// - A switch of kind opens that kind's top level, not the sub-class level
//   the previous kind had open.
#pragma once

#include <vector>

#include "bizcontrols/rkGTypeDefine.h"
#include "platform/ui/Forms.h"

class TRkPanel;
class TRKBitbtn;
class TVmGLabelComBox;
class TSeleBasicClass;
class TGBasicDataLocalClass;
class TBasicRecordAll_C;
class TGGridFieldConfigClass;
class TRkSelfBasicTypeAccess;
class TDataSet;

class TRkSelfBasicTypeSelectorfm : public TForm {
 public:
  explicit TRkSelfBasicTypeSelectorfm(TComponent* AOwner);

  TRkPanel* RkPanel1 = nullptr;
  TSeleBasicClass* SeleBasicClass1 = nullptr;
  TRKBitbtn* btnExit = nullptr;
  TVmGLabelComBox* cobSelfType = nullptr;

  String FParid;
  TNotifyEvent FOnRKFormShow;
  String FFullNameCaption;
  Integer FSelfBasicType = 0;
  TGBasicDataLocalClass* FBasicDataLocal = nullptr;
  TBasicRecordAll_C* FBasicRecordAll_c = nullptr;
  TGGridFieldConfigClass* FGridFieldConfigClass = nullptr;
  TRkSelfBasicTypeAccess* FSelfBasicTypeAccess = nullptr;

  // Start-up: search types, caption, columns, the kind box.
  void IniForm();
  // Wires the panel's grid to the rows' own kind, typeid and son count.
  void WireGrid(TSelectBasicOptions AOptions);

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void FormShow(TObject* Sender);
  void btnExitClick(TObject* Sender);
  void cobSelfTypeChange(TObject* Sender);
  void SeleBasicClass1UserSelectOver(TObject* Sender);
  void SeleBasicClass1SeleBasicLoadData(TObject* Sender, TTreeListMode AMode, const String& AParid,
                                        const String& ASearchText, Integer ASearchType);
  void SeleBasicClass1SeleSetReleData(TObject* Sender, Integer AIndex, Integer ARow,
                                      std::vector<TSelectBasicData>& AArray);
  void GridGetRec(TObject* Sender, Integer ARow, Integer& AValue, bool& AHandled);
  void GridGetTypeid(TObject* Sender, Integer ARow, String& ATypeId, bool& AHandled);
  void GridGetSonnum(TObject* Sender, Integer ARow, Integer& AValue, bool& AHandled);
  // A row's cell of a dataset field as an integer; the platform's
  // conversion error when it is no number.
  Integer RowInteger(const char* AField, Integer ARow);
};

Integer SelectMultSelfBasicData(Integer ASelfBasicType, TSelectBasicOptions AOptions, TGBasicDataLocalClass* ALocal,
                                TNotifyEvent AOnShow, TBasicRecordAll_C* ABasicRecord,
                                TGGridFieldConfigClass* AGridFieldConfig, TRkSelfBasicTypeAccess* ASelfAccess,
                                TSelectBasicParam& AParam, std::vector<TSelectBasicData>& AReturnArray,
                                Integer& AReturnCount);

// Steps 1 to 4 of SelectMultSelfBasicData: the form, set up and loaded,
// not shown.
TRkSelfBasicTypeSelectorfm* PrepareSelfBasicSelector(TComponent* AOwner, Integer ASelfBasicType,
                                                     TSelectBasicOptions AOptions, TGBasicDataLocalClass* ALocal,
                                                     TNotifyEvent AOnShow, TBasicRecordAll_C* ABasicRecord,
                                                     TGGridFieldConfigClass* AGridFieldConfig,
                                                     TRkSelfBasicTypeAccess* ASelfAccess,
                                                     const TSelectBasicParam& AParam);

// Keeps the records of ADataSet whose full name, code or pinyin code
// contains ASearchText (search type 0: any of them; 1, 2, 3: that one) as
// it filters; the filter goes with the dataset.
void FilterSelfBasicData(TDataSet* ADataSet, const String& ASearchText, Integer ASearchType);

void RkSelfBasicTypeSelectorInitialize();
void RkSelfBasicTypeSelectorFinalize();
