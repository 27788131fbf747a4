// The column editors over the host: a business grid of module 9201 with
// the five user-defined columns flDSF1..flDSF5 (their definitions stored in
// Layout: text, an amount, the user-defined kind "剂型", a number without
// kind, and a kind since deleted), a store edit on its form, and the assist
// kind 7 "库存". The type-change handler empties the column and logs the
// call. The render demos "dsfdesign", "customcolumn" and "assistcol" and
// the host's tests share it.
#pragma once

#include <memory>
#include <vector>

#include "bizgrid/rkgridsclass.h"
#include "host/BizGridDemo.h"

class THostDatabase;
class TGLabelBtnEdit;

constexpr Integer DsfDemoModule = 9201;

// The schema step: assist kind 7 and the layout rows of module 9201.
void HostSchemaStepEditors(THostDatabase& db);

class TEditorsDemo {
 public:
  // The form (not shown) with its grid bound to three rows.
  explicit TEditorsDemo(TBizGridHost& AHost);
  ~TEditorsDemo();

  TForm* Form() const { return FForm.get(); }
  TVmRkBandGrid* Grid() const { return FGrid; }
  TGLabelBtnEdit* Store() const { return FStore; }
  TvqCustomStdColumn* Column(const char* AFieldName) const;
  // "module:field" of every type-change call.
  const std::vector<String>& TypeChanges() const { return FTypeChanges; }
  // Empties the column in every row and logs the call.
  void DsfTypeChanged(TObject* AGrid, Integer AModuleNo, const String& AFieldName);
  // Gives the form to a keeper that frees the demo with it.
  TForm* ReleaseForm();

 private:
  TBizGridHost& FHost;
  TOwned<TForm> FForm;
  TVmRkBandGrid* FGrid = nullptr;
  TGLabelBtnEdit* FStore = nullptr;
  TOwned<TStringList> FSys;
  TOwned<TClientDataSet> FRows;
  std::vector<String> FTypeChanges;
};
