// RkExpress: the formula editor of a formula column and its checker.
//
// TRkExpressSet shows one button per usable variable (number columns
// first), the six operator buttons and a memo with the formula as the user
// reads it: columns by caption in 【】. The grid stores the same formula
// with the columns' internal names in the brackets (the inner text). The
// four variable lists are parallel; entries past the shortest list are
// ignored.
//
// Converting between the two texts is one pass over the text: at each
// position the longest list entry that starts there is replaced, and a
// replacement is never looked at again, so a caption that happens to be
// another column's internal name cannot be converted twice.
//
// A variable whose visible flag is not "1" (no rights, the edited column
// itself) may not be used at all: neither in brackets nor by its bare
// internal name, which the grid's calculator would otherwise resolve.
#pragma once

#include <vector>

#include "platform/classes/StringList.h"
#include "platform/ui/Controls.h"

class TvqExprCalculator;
class TvqExpression;
class TvqParameterList;
class TScrollBox;
class TRKBitbtn;
class TRkPanel;
class TGroupBox;
class TMemo;
class TLabel;

using TSetVarValueEvent =
    Delegate<void(TObject* Sender, const String& AName, Integer ARow, Extended& AValue, bool& AFound)>;

// Checks a formula: first with the grid's calculator (its column names and
// functions), else with the expression language, whose identifiers are
// the variables (each worth 1 while checking).
class TRkExpress : public TComponent {
 public:
  using TComponent::TComponent;

  // False for an empty or blank text (silently) and for a text neither
  // parse accepts (with the box "公式非法，请检查！").
  bool CheckPress(const String& AExpress);
  // The identifier callback of the expression language.
  TvqExpression* GetVarValue(const String& AName, TvqParameterList* AParams);

  const String& Express() const { return FExpress; }
  void SetExpress(const String& v) { FExpress = v; }
  TvqExprCalculator* Calculator() const { return FCalculator; }
  void SetCalculator(TvqExprCalculator* v) { FCalculator = v; }

  TSetVarValueEvent OnSetVarValue;

 private:
  String FExpress;
  Integer FRow = 0;
  TvqExprCalculator* FCalculator = nullptr;  // the grid's
};

class TRkExpressSet : public TWinControl {
 public:
  explicit TRkExpressSet(TComponent* AOwner);
  // The parts made while a form was loading this control finish loading
  // with it.
  void Loaded() override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;

  TStrings* VarList() const { return FVarList.get(); }
  void SetVarList(TStrings* v);
  TStrings* CapList() const { return FCapList.get(); }
  // Also rebuilds the variable buttons: set the other three lists first.
  void SetCapList(TStrings* v);
  TStrings* VisibleList() const { return FVisibleList.get(); }
  void SetVisibleList(TStrings* v);
  TStrings* IsNumberList() const { return FIsNumberList.get(); }
  void SetIsNumberList(TStrings* v);

  Integer VarbtnCount() const { return FVarbtnCount; }
  void SetVarbtnCount(Integer v);
  Integer VarbtnWidth() const { return FVarbtnWidth; }
  void SetVarbtnWidth(Integer v);
  Integer CalcbtnWidth() const { return FCalcbtnWidth; }
  void SetCalcbtnWidth(Integer v);
  String Caption() const;
  void SetCaption(const String& v);

  String Express() const;
  void SetExpress(const String& v);
  String InnerExpress() const;
  void SetInnerExpress(const String& v);

  void SetCalculator(TvqExprCalculator* ACalculator);
  void SetVarBtnCaption();
  bool CheckPress();

  TMemo* Memo() const { return FMemo; }
  TScrollBox* ScrollBox() const { return FScrollBox; }
  const std::vector<TRKBitbtn*>& VarButtons() const { return FVarBtn; }
  TRKBitbtn* CalcButton(Integer i) const { return FCalcBtn[i]; }
  TRkExpress* Checker() const { return FRkExpress; }

  // One pass over AText: at each position the longest AFrom entry found
  // there becomes the ATo entry of the same index (only indices both
  // lists hold).
  static String ConvertText(const String& AText, TStrings* AFrom, TStrings* ATo);

 private:
  void SetPos();
  // The scroll box and the memo sit inside their group boxes' frames,
  // below the captions.
  void PlaceInFrames();
  void DoClick(TObject* Sender);
  void DoGetVarValue(TObject* Sender, const String& AName, Integer ARow, Extended& AValue, bool& AFound);
  // The number of entries every list holds.
  Integer ListCount() const;
  bool Illegal();

  TScrollBox* FScrollBox = nullptr;
  std::vector<TRKBitbtn*> FVarBtn;
  TRKBitbtn* FCalcBtn[6] = {};
  Integer FVarbtnWidth = 66;
  Integer FVarbtnCount = 6;
  TRkPanel* FPanel[3] = {};
  TRkPanel* FPanel20 = nullptr;
  TGroupBox* FGroupBox[3] = {};
  TMemo* FMemo = nullptr;
  TLabel* FLabel[2] = {};
  TOwned<TStringList> FVarList;
  TOwned<TStringList> FCapList;
  TOwned<TStringList> FVisibleList;
  TOwned<TStringList> FIsNumberList;
  Integer FCalcbtnWidth = 40;
  TRkExpress* FRkExpress = nullptr;
  String FInnerExpress;
};

void RkExpressInitialize();
