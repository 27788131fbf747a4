// rkDSFDesign: the custom field editor ("表格自定义字段编辑器"). The user sets
// what one of a grid's user-defined value columns (flDSF1..) holds: text,
// a number of some number kind with its length and decimals, or the names
// of a master-data or user-defined kind; for flDSF4 and flDSF5 also a
// formula. The definition is stored by the host through the layout
// service's store handler; the formula lives in the grid's column model.
//
// Confirming asks every question and makes every check before it changes
// anything: the type-change handler (which may clear the column's data),
// the removal of a formula the new type no longer allows, the store and the
// refresh of the layout data follow only when nothing refused. A failure
// among those is shown and the editor stays open.
//
// A stored kind the data-type list no longer offers (an excluded kind, a
// stopped or unknown one) is listed last under its own name and selected,
// so confirming keeps it instead of turning the column into text. A stored
// length or number of decimals outside what the edits take is not shown;
// the type's default stands in its place.
#pragma once

#include "bizcontrols/RkLayoutAccess.h"
#include "bizgrid/rkgridsclass.h"
#include "platform/ui/Forms.h"

class TRKLabelComBox;
class TGLabelBtnEdit;
class TRKBitbtn;
class TGroupBox;
class TLabel;
class TMemo;
class TRkSelfBasicTypeAccess;
class TSelectDataClass;

// The grid's builder of a formula's variable lists: database names, names
// (only with AWithNames), captions, usable and number flags.
using TGetAllListEvent = Delegate<void(TStrings* ADBNames, TStrings* ANames, TStrings* ACaptions, TStrings* AUsable,
                                       TStrings* AIsNumber, bool AWithNames)>;
// The grid's formula command for a custom column.
using TModifyFormulaEvent = Delegate<void(TvqCustomStdColumn* AColumn)>;

class TrkDSFDesignfm : public TForm {
 public:
  TrkDSFDesignfm(TRkBandGrid* AGrid, TvqCustomStdColumn* AColumn, TColumnConfig* AColumnConfig,
                 TBasicRecordAll_C* ARecordAll, TRkSelfBasicTypeAccess* ASelfBasicTypeAccess);
  ~TrkDSFDesignfm() override;
  void AfterConstruction() override;

  // Fills the form and shows it modally; True when it closed with OK.
  bool ShowDialog();
  // Fills the form (ShowDialog's first step; for pictures and tests).
  void InitFace();
  // The questions, checks and the store; False at the first refusal.
  bool Post();

  TLabel* Label1 = nullptr;
  TLabel* ColumnCaption = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TRKLabelComBox* cb_DateType = nullptr;
  TRKLabelComBox* cb_NumberType = nullptr;
  TGLabelBtnEdit* ed_Length = nullptr;
  TGLabelBtnEdit* ed_Digit = nullptr;
  TGroupBox* GroupBox2 = nullptr;
  TMemo* mo_Express = nullptr;
  TRKBitbtn* RKBitbtn3 = nullptr;
  TRKBitbtn* RKBitbtn2 = nullptr;
  TRKBitbtn* RKBitbtn1 = nullptr;

  TNotifyEvent OnRKFormShow() const { return FOnRKFormShow; }
  void SetOnRKFormShow(TNotifyEvent v) { FOnRKFormShow = v; }
  TDSFTypeChangedEvent DSFTypeChangedEvent() const { return FOnDSFTypeChangedEvent; }
  void SetDSFTypeChangedEvent(TDSFTypeChangedEvent v) { FOnDSFTypeChangedEvent = v; }
  TModifyFormulaEvent OnModifyFormula() const { return FModifyFormula; }
  void SetOnModifyFormula(TModifyFormulaEvent v) { FModifyFormula = v; }
  TGetAllListEvent OnGetAllList() const { return FGetAllList; }
  void SetOnGetAllList(TGetAllListEvent v) { FGetAllList = v; }
  TStrings* WithOutBasicType() const { return FWithOutBasicType; }
  void SetWithOutBasicType(TStrings* v) { FWithOutBasicType = v; }
  const TDSFField& DSFField() const { return FDSFField; }

  static void Build(TReader& AReader, TComponent* ARoot);

 private:
  void InitFieldClasses();
  void InitNumberType();
  void SetInnerExpress();
  void DataTypeChange(TObject* Sender);
  void NumberTypeChange(TObject* Sender);
  void OkClick(TObject* Sender);
  void FormulaClick(TObject* Sender);
  void CancelClick(TObject* Sender);
  void FormShow(TObject* Sender);
  // The value of the selected data type (0 when none).
  Integer DataTypeValue() const;
  // Every data row's value in the column reads as a number (or is empty).
  bool ColumnHoldsNumbers();

  TDSFField FDSFField;
  TNotifyEvent FOnRKFormShow;
  Integer FOldType = 0;
  TDSFTypeChangedEvent FOnDSFTypeChangedEvent;
  TRkSelfBasicTypeAccess* FSelfBasicTypeAccess;
  TvqCustomStdColumn* FColumn;
  TRkBandGrid* FGRID;
  TSaveDSFEvent FSaveDSFEvent;
  TBasicRecordAll_C* FBasicRecordAll_C;
  TModifyFormulaEvent FModifyFormula;
  TGetAllListEvent FGetAllList;
  TColumnConfig* FColumnConfig;
  TGridFieldType f;
  bool FUseExpress = false;
  Integer FOrgLength = 0;
  Integer FLastDataTypeItemindex = -1;
  TStrings* FWithOutBasicType = nullptr;
  TSelectDataClass* FDataTypes = nullptr;    // owned by the form
  TSelectDataClass* FNumberTypes = nullptr;  // owned by the form
  TRkLayoutAccess* FLayout = nullptr;
};

// The values of the data-type list's two plain entries.
constexpr Integer DSFTypeText = 20001;
constexpr Integer DSFTypeNumber = 20002;

void rkDSFDesignInitialize();
