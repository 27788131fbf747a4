// rkGridGroup: the group summary's condition dialog TfrmGridGroup
// ("汇总条件"), opened by the product grid's "分类汇总" command
// (ShowGridGroup).
//
// The user ticks (double click) the columns to group by and the columns to
// sum on the first page, and may choose one of two or more ticked group-by
// columns as the cross column on the page "样式设置"; the cross column counts
// only while that page is the active one. "汇总(&O)" hands a copy of the
// source grid's data and the choice to the result window (rkGroupView).
//
// Candidate texts are held whole (their string fields are sized to the
// longest): a cut field name would find no column and sum to nothing.
#pragma once

#include "bizgrid/rkGroupView.h"
#include "platform/ui/Forms.h"

class TVmRkBandGrid;
class TClientDataSet;
class TDataSet;
class TPageControl;
class TTabSheet;
class TGroupBox;
class TLabel;
class TRKLabel;
class TRKLabelComBox;
class TRKCheckBox;
class TRKBitbtn;
class TVmRkPanel;
class TMenuItem;

class TfrmGridGroup : public TForm {
 public:
  explicit TfrmGridGroup(TComponent* AOwner);
  void BeforeDestruction() override;
  static void Build(TReader& AReader, TComponent* ARoot);

  TRKBitbtn* btnOK = nullptr;
  TRKBitbtn* btnAll = nullptr;
  TPageControl* PageControl1 = nullptr;
  TTabSheet* TabSheet1 = nullptr;
  TLabel* Label1 = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TGroupBox* GroupBox2 = nullptr;
  TVmRkBandGrid* BandGrid = nullptr;
  TGroupBox* GroupBox3 = nullptr;
  TVmRkBandGrid* GroupGrid = nullptr;
  TRKCheckBox* chkhj = nullptr;
  TRKCheckBox* chkpj = nullptr;
  TTabSheet* TabSheet2 = nullptr;
  TLabel* Label2 = nullptr;
  TRKLabelComBox* RKLabelComBox1 = nullptr;
  TGroupBox* GroupBox4 = nullptr;
  TRKLabel* RKLabel1 = nullptr;
  TVmRkPanel* VmRkPanel1 = nullptr;
  TVmRkBandGrid* StyleGrid = nullptr;
  TRKLabelComBox* RKLabelComBox2 = nullptr;
  TMenuItem* actSelAll = nullptr;
  TMenuItem* actUnSelAll = nullptr;

  // The candidates; False (after "没有找到可以统计的列") when nothing can be
  // summed.
  bool IniGrid();
  TClientDataSet* GridCds() const { return FGridCds; }
  TClientDataSet* GroupCds() const { return FGroupCds; }

 private:
  friend TfrmGridGroup* PrepareGridGroup(TVmRkBandGrid* AGrid, TNotifyEvent AOnShow);
  void FormShow(TObject* Sender);
  void PageControl1Changing(TObject* Sender, bool& AllowChange);
  void RKLabelComBox1Change(TObject* Sender);
  void ChangeStyle();
  void btnOKClick(TObject* Sender);
  void btnAllClick(TObject* Sender);
  void actSelAllExecute(TObject* Sender);
  void actUnSelAllExecute(TObject* Sender);
  void SetAllGroupRows(bool ATicked);
  void PrepareCandidateGrid(TVmRkBandGrid* AGrid, bool AWithBasicType);
  // The ticked rows of a candidate grid.
  TGroupColumnList Ticked(TVmRkBandGrid* AGrid, TClientDataSet* ACds);

  TGroupColumnList FGridList;
  TGroupColumnList FGroupList;
  TVmRkBandGrid* FGrid = nullptr;
  TClientDataSet* FGridCds = nullptr;   // owned (component)
  TClientDataSet* FGroupCds = nullptr;  // owned (component)
  TClientDataSet* FViewCds = nullptr;   // owned (component)
  TNotifyEvent FOnRKShow;
};

// A copy of a dataset: the same field definitions (auto-increment fields as
// integer fields) and every record; null for no dataset.
TClientDataSet* CopyGroupSource(TDataSet* ASource);

// The dialog with its candidates, not shown (the caller owns it); null
// after "没有数据" or "没有找到可以统计的列".
TfrmGridGroup* PrepareGridGroup(TVmRkBandGrid* AGrid, TNotifyEvent AOnShow);
void ShowGridGroup(TVmRkBandGrid* AGrid, TNotifyEvent AOnShow);

void rkGridGroupInitialize();
