/*
 * Fills and runs the dialog that picks functions for one control number. CreateFunctionSelectForm
 * sets the handler and the number first, then fills the list, builds the tree and ticks the
 * current choice, in that order, since ticking needs both views filled. The function id, kept as
 * the object of a list row and the data of a tree node, ties the two views together, and saving
 * reads the list alone. Storing and restoring go to the host as SQL text through RunStatement, and
 * Changed records that one of them succeeded.
 */
#include "bizcontrols/RelateFunctionSelector.h"

#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkbasiccomponent.h"
#include "foundation/rkbasicfun.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Windows.h"

namespace {

// A function id kept where the list and the tree keep a pointer.
TObject* RfIdObject(Integer AID) { return reinterpret_cast<TObject*>(intptr_t(AID)); }
// Undoes RfIdObject. The pointer is only a number in disguise and must not be dereferenced or
// freed; a null one reads as 0, which stands for "no function".
Integer RfObjectId(const void* AObject) { return Integer(reinterpret_cast<intptr_t>(AObject)); }

// Wraps the text in single quotes and doubles each quote inside, so a'b becomes 'a''b'. Going byte
// by byte also works for GBK text, whose trail bytes start at 0x40, above the quote's 0x27.
String RfQuotedSQL(const String& AText) {
  String out = "'";
  for (char c : AText) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The items of a comma list, each trimmed; an item that is no number
// reads 0.
std::vector<Integer> RfCommaIDs(const String& AList) {
  std::vector<Integer> ids;
  // Without this an empty list would yield one id of 0, because the loop below takes at least one
  // item.
  if (Trim(AList).empty()) return ids;
  size_t from = 0;
  for (;;) {
    size_t comma = AList.find(',', from);
    // The last item has no comma behind it and runs to the end. "3, x,7" gives 3, 0 and 7, and a
    // trailing comma adds one more 0.
    String item = Trim(AList.substr(from, comma == String::npos ? String::npos : comma - from));
    Integer id = 0;
    if (!TryStrToInt(item, id)) id = 0;
    ids.push_back(id);
    if (comma == String::npos) break;
    from = comma + 1;
  }
  return ids;
}

}  // namespace

// For control 7, ids "3,5" and type "01" this gives: Execute rk_ControlRelateFuncs 'W', '', 7,
// '3,5', '01'.
String RelateFuncStoreSQL(Integer AControlNo, const String& AIDs, const String& AETypeID) {
  return "Execute rk_ControlRelateFuncs 'W', '', " + IntToStr(AControlNo) + ", " + RfQuotedSQL(AIDs) + ", " +
         RfQuotedSQL(AETypeID);
}

// Same procedure with 'B'; the id list is passed as an empty literal so that the type id keeps its
// place as the fifth argument.
String RelateFuncRestoreSQL(Integer AControlNo, const String& AETypeID) {
  return "Execute rk_ControlRelateFuncs 'B', '', " + IntToStr(AControlNo) + ", '', " + RfQuotedSQL(AETypeID);
}

TfrmRelateFunction::TfrmRelateFunction(TComponent* AOwner) : TForm(AOwner) {}

void TfrmRelateFunction::BeforeDestruction() {
  // Null until LoadFuncTree has run once. Its entries only point at tree nodes and do not own
  // them.
  if (FNodesList) FreeAndNil(FNodesList);
  TForm::BeforeDestruction();
}

// Reads each control by its name, then parents it and sets it up. Containers come before what they
// hold: the panels before their edit and buttons, the page control before its sheets.
void TfrmRelateFunction::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TfrmRelateFunction*>(ARoot);
  f->SetCaption("相关功能设置");
  f->SetWidth(370);
  f->SetHeight(429);
  f->SetPosition(TPosition::poScreenCenter);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);
  f->OnCreate = TNotifyEvent(f, &TfrmRelateFunction::FormCreate);

  f->RkPanel3 = AReader.Read<TRkPanel>("RkPanel3");
  f->RkPanel3->SetParent(f);
  f->RkPanel3->SetCaption(String());
  f->RkPanel3->SetHeight(41);
  f->RkPanel3->SetAlign(TAlign::alTop);
  f->RkPanel3->SetBevelOuter(TBevelCut::bvNone);

  f->btnLocate = AReader.Read<TRKLabelBtnEdit>("btnLocate");
  f->btnLocate->SetParent(f->RkPanel3);
  f->btnLocate->EditFont()->SetName("新宋体");
  f->btnLocate->EditFont()->SetSize(9);
  f->btnLocate->SetLabelPosition(TLabelPosition::lpLeft);
  f->btnLocate->SetLabelSpacing(3);
  f->btnLocate->SetBounds(90, 10, 200, 21);
  f->btnLocate->SetBtnVisibel(true);
  f->btnLocate->SetCanLeaveEmpty(true);
  f->btnLocate->OnBtnClick = TNotifyEvent(f, &TfrmRelateFunction::btnLocateBtnClick);
  // The qualified name picks the event member of TWinControl itself, not one of the same name in a
  // class below it.
  f->btnLocate->TWinControl::OnKeyDown = TKeyEvent(f, &TfrmRelateFunction::btnLocateKeyDown);

  f->RkPanel1 = AReader.Read<TRkPanel>("RkPanel1");
  f->RkPanel1->SetParent(f);
  f->RkPanel1->SetCaption(String());
  f->RkPanel1->SetHeight(50);
  f->RkPanel1->SetAlign(TAlign::alBottom);

  f->PageControl1 = AReader.Read<TPageControl>("PageControl1");
  f->PageControl1->SetParent(f);
  f->PageControl1->SetStyle(TTabStyle::tsButtons);
  f->PageControl1->SetAlign(TAlign::alClient);

  f->TabSheet1 = AReader.Read<TTabSheet>("TabSheet1");
  f->TabSheet1->SetPageControl(f->PageControl1);
  f->TabSheet1->SetCaption("列表显示");
  f->ckFuncList = AReader.Read<TCheckListBox>("ckFuncList");
  f->ckFuncList->SetParent(f->TabSheet1);
  f->ckFuncList->SetAlign(TAlign::alClient);
  f->ckFuncList->OnClickCheck = TNotifyEvent(f, &TfrmRelateFunction::ckFuncListClickCheck);

  f->TabSheet2 = AReader.Read<TTabSheet>("TabSheet2");
  f->TabSheet2->SetPageControl(f->PageControl1);
  f->TabSheet2->SetCaption("树形显示");
  f->tvFunctions = AReader.Read<TrkCheckBoxTreeView>("tvFunctions");
  f->tvFunctions->SetParent(f->TabSheet2);
  f->tvFunctions->SetAlign(TAlign::alClient);
  f->tvFunctions->SetReadOnly(true);
  f->tvFunctions->SetIndent(19);
  f->tvFunctions->SetCanCheckParNode(false);
  f->tvFunctions->OnCheckedEvent = TOnCheckedEvent(f, &TfrmRelateFunction::tvFunctionsCheckedEvent);
  f->PageControl1->SetActivePage(f->TabSheet2);

  f->btnRestore = AReader.Read<TRKBitbtn>("btnRestore");
  f->btnRestore->SetParent(f->RkPanel1);
  f->btnRestore->SetBounds(12, 13, 120, 25);
  f->btnRestore->SetCaption("恢复系统配置(&B)");
  f->btnRestore->OnClick = TNotifyEvent(f, &TfrmRelateFunction::btnRestoreClick);

  f->btnSave = AReader.Read<TRKBitbtn>("btnSave");
  f->btnSave->SetParent(f->RkPanel1);
  f->btnSave->SetBounds(180, 13, 80, 25);
  f->btnSave->SetCaption("保存(&S)");
  f->btnSave->OnClick = TNotifyEvent(f, &TfrmRelateFunction::btnSaveClick);

  f->RKBitbtn2 = AReader.Read<TRKBitbtn>("RKBitbtn2");
  f->RKBitbtn2->SetParent(f->RkPanel1);
  f->RKBitbtn2->SetBounds(270, 13, 80, 25);
  f->RKBitbtn2->SetCaption("退出(&C)");
  f->RKBitbtn2->OnClick = TNotifyEvent(f, &TfrmRelateFunction::RKBitbtn2Click);
}

void TfrmRelateFunction::FormCreate(TObject*) { btnLocate->SetCaption("功能名称定位"); }

// Both views filter through this. It answers false without a handler, for an id of 0 or less and
// for an id the host does not know, so a stored id always names a function.
bool TfrmRelateFunction::Usable(Integer AID) const {
  TrkFuncHandler* funcs = RHandler ? RHandler->FuncHandler() : nullptr;
  TrkFunctionItem* item = funcs && AID > 0 ? funcs->GetFuncByID(AID) : nullptr;
  return item && item->HaveRight() && item->InVersion() && item->InRelate();
}

void TfrmRelateFunction::AddAllFunc() {
  // Cleared on its own first, so that no tick survives into the new list.
  ckFuncList->Items()->Clear();
  ckFuncList->Items()->BeginUpdate();
  if (TrkFuncHandler* funcs = RHandler ? RHandler->FuncHandler() : nullptr) {
    TStringList* list = funcs->FuncList();
    for (Integer i = 0; i < list->Count(); ++i) {
      auto* item = dynamic_cast<TrkFunctionItem*>(list->GetObject(i));
      // The list shows DisplayCaption where the tree shows Caption; LocateFunc therefore searches
      // the display text.
      if (item && Usable(item->ID())) ckFuncList->Items()->AddObject(item->DisplayCaption(), RfIdObject(item->ID()));
    }
  }
  ckFuncList->Items()->EndUpdate();
}

// Works in four passes: the top menus, the menus below them, the usable functions not placed yet,
// and the removal of empty parents. FNodesList maps a menu's id text to its node, which is how the
// second pass finds a parent. A parent must come before its children in SelfLeaveMenus, or the
// children land at the top level.
void TfrmRelateFunction::LoadFuncTree() {
  if (!FNodesList) FNodesList = Create<TStringList>();
  FNodesList->Clear();
  TTreeNodes* nodes = tvFunctions->Items();
  nodes->Clear();
  std::vector<Integer> placed;
  auto isPlaced = [&placed](Integer id) {
    for (Integer p : placed)
      if (p == id) return true;
    return false;
  };
  // A menu item's node (nullptr when it is skipped): a tick box with a
  // function, a parent without one.
  auto addItem = [&](TrkMenuItemData* item, TTreeNode* parent) -> TTreeNode* {
    Integer fid = item->FID();
    // A skipped menu gets no entry in FNodesList, so menus that name it as their parent are added
    // at the top level instead.
    if (fid != 0 && !Usable(fid)) return nullptr;
    TTreeNode* node = nodes->AddChildObject(parent, item->Caption(), reinterpret_cast<void*>(intptr_t(fid)));
    if (fid != 0) tvFunctions->SetNodeChecked(node, false);
    else tvFunctions->SetNodePar(node);
    FNodesList->AddObject(item->sID(), node);
    // Menus without a function put a 0 here, which has no effect: the third pass rejects id 0
    // through Usable before it asks isPlaced.
    placed.push_back(fid);
    return node;
  };
  TrkMenuDBHelpher* menus = RHandler ? RHandler->MenuHandler() : nullptr;
  if (menus)
    for (Integer i = 0; i < menus->SelfMenus()->Count(); ++i)
      if (auto* item = dynamic_cast<TrkMenuItemData*>(menus->SelfMenus()->GetObject(i))) addItem(item, nullptr);
  // Added between the two menu passes, so it follows the top menus. It has no entry in FNodesList,
  // since no menu id leads to it, and it is pruned like other parents if it stays empty.
  TTreeNode* others = nodes->AddChildObject(nullptr, "其它功能模块", nullptr);
  tvFunctions->SetNodePar(others);
  if (menus)
    for (Integer i = 0; i < menus->SelfLeaveMenus()->Count(); ++i) {
      auto* item = dynamic_cast<TrkMenuItemData*>(menus->SelfLeaveMenus()->GetObject(i));
      // Separators, items without details and items without a parent id are passed over.
      if (!item || item->Caption() == "-" || !item->MenuDetail() || item->MenuDetail()->ParID() <= 0) continue;
      Integer at = FNodesList->IndexOf(IntToStr(item->MenuDetail()->ParID()));
      addItem(item, at >= 0 ? static_cast<TTreeNode*>(FNodesList->GetObject(at)) : nullptr);
    }
  if (TrkFuncHandler* funcs = RHandler ? RHandler->FuncHandler() : nullptr)
    for (Integer i = 0; i < funcs->FuncList()->Count(); ++i) {
      auto* item = dynamic_cast<TrkFunctionItem*>(funcs->FuncList()->GetObject(i));
      if (!item || !Usable(item->ID()) || isPlaced(item->ID())) continue;
      TTreeNode* node = nodes->AddChildObject(others, item->Caption(), reinterpret_cast<void*>(intptr_t(item->ID())));
      tvFunctions->SetNodeChecked(node, false);
    }
  // Parents left without children go, one at a time, so that chains of
  // them go too.
  for (;;) {
    // Each round removes one node and searches again from the start. If a menu holds nothing but
    // an empty submenu, the submenu goes in the first round and the menu in the second. The loop
    // ends because the node count falls each time.
    TTreeNode* empty = nullptr;
    for (Integer i = 0; i < nodes->Count() && !empty; ++i) {
      TTreeNode* n = nodes->Item(i);
      // ImageIndex 0 is the test for a parent; tick boxes have no children either and must stay.
      if (n->ImageIndex() == 0 && !n->HasChildren()) empty = n;
    }
    if (!empty) break;
    // The entries go before the node does, so that FNodesList keeps no pointer to a deleted node.
    // Counting down keeps the index right while Delete moves later entries up.
    for (Integer i = FNodesList->Count() - 1; i >= 0; --i)
      if (FNodesList->GetObject(i) == empty) FNodesList->Delete(i);
    nodes->Delete(empty);
  }
  tvFunctions->FullExpand();
}

void TfrmRelateFunction::ShowFuncSetted() {
  FPreSet = RHandler ? RHandler->GetRelatesWithRefresh(ControlNO) : String();
  // Only sets ticks and never clears one, so both views must be freshly filled; btnRestoreClick
  // rebuilds them for this reason. An id with no row in the list is passed over in both views.
  for (Integer id : RfCommaIDs(FPreSet)) {
    for (Integer i = 0; i < ckFuncList->Count(); ++i) {
      if (RfObjectId(ckFuncList->Items()->GetObject(i)) != id) continue;
      ckFuncList->SetChecked(i, true);
      // The last id matched leaves its row selected, and LocateFunc starts searching behind that
      // row.
      ckFuncList->SetItemIndex(i);
      if (TTreeNode* node = tvFunctions->GetNodeByData(id)) tvFunctions->SetNodeChecked(node, true);
      break;
    }
  }
}

// With rows 3, 8 and 12 and the first and last ticked, the result is "3,12". The tree need not be
// read, because tvFunctionsCheckedEvent copies its ticks into the list.
String TfrmRelateFunction::CheckedIDs() const {
  String ids;
  for (Integer i = 0; i < ckFuncList->Count(); ++i)
    if (ckFuncList->Checked(i)) ids += (ids.empty() ? "" : ",") + IntToStr(RfObjectId(ckFuncList->Items()->GetObject(i)));
  return ids;
}

void TfrmRelateFunction::ckFuncListClickCheck(TObject*) {
  // The event does not say which row was ticked, so the selected row is taken as the one.
  Integer i = ckFuncList->ItemIndex();
  if (i < 0) return;
  Integer id = RfObjectId(ckFuncList->Items()->GetObject(i));
  if (id <= 0) return;
  if (TTreeNode* node = tvFunctions->GetNodeByData(id)) tvFunctions->SetNodeChecked(node, ckFuncList->Checked(i));
}

// A parent node carries 0 and matches no row, since the list holds only ids above 0.
void TfrmRelateFunction::tvFunctionsCheckedEvent(TObject*, TTreeNode* Node, bool Checked) {
  Integer id = RfObjectId(Node->Data());
  for (Integer i = 0; i < ckFuncList->Count(); ++i)
    if (RfObjectId(ckFuncList->Items()->GetObject(i)) == id) ckFuncList->SetChecked(i, Checked);
}

void TfrmRelateFunction::LocateFunc() {
  PageControl1->SetActivePage(TabSheet1);
  // Compared as wide text, so a match cannot begin in the middle of a two-byte GBK character, as
  // it could in a byte search. An empty search text matches nothing and ends in the message.
  WideString text = GBKToWide(btnLocate->Text());
  auto holds = [&](Integer i) {
    return !text.empty() && GBKToWide(ckFuncList->Items()->Strings(i)).find(text) != WideString::npos;
  };
  Integer found = -1;
  // With nothing selected ItemIndex is -1 and the search starts at row 0. With five rows, matches
  // in rows 1 and 3 and row 3 selected, this loop tries row 4 and the next one finds row 1. The
  // second loop covers the selected row too, so a single match is found again.
  for (Integer i = ckFuncList->ItemIndex() + 1; i < ckFuncList->Count() && found < 0; ++i)
    if (holds(i)) found = i;
  for (Integer i = 0; i < ckFuncList->Count() && found < 0; ++i)
    if (holds(i)) found = i;
  if (found < 0) {
    SelfMessage("没有找到相似项", "提示", TMsgStype::sInfo);
    return;
  }
  ckFuncList->SetItemIndex(found);
}

void TfrmRelateFunction::btnLocateBtnClick(TObject*) { LocateFunc(); }

void TfrmRelateFunction::btnLocateKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == VK_RETURN) LocateFunc();
}

// A missing handler counts as a failure as well. The callers then show their message and leave the
// dialog open with its ticks.
bool TfrmRelateFunction::RunStatement(const String& ASQL) {
  try {
    return RHandler && RHandler->ExecuteSQL(ASQL);
  } catch (const Exception&) {
    return false;
  }
}

void TfrmRelateFunction::btnSaveClick(TObject*) {
  String ids = CheckedIDs();
  // The comparison is on the text, so order counts: a loaded "5,3" whose rows stand as 3, 5 gives
  // "3,5" and is stored. A loaded id without a row also makes the texts differ, and storing then
  // drops it.
  if (ids == FPreSet) {
    // Closes with mrOk but leaves Changed false; callers must look at Changed, not at the modal
    // result, to learn whether something was stored.
    SetModalResult(mrOk);
    return;
  }
  if (!RunStatement(RelateFuncStoreSQL(ControlNO, ids, RHandler ? RHandler->ETypeID() : String()))) {
    SelfMessage("保存失败。", "提示", TMsgStype::sInfo);
    return;
  }
  SelfMessage("保存成功。", "提示", TMsgStype::sInfo);
  Changed = true;
  SetModalResult(mrOk);
}

void TfrmRelateFunction::btnRestoreClick(TObject*) {
  if (!RunStatement(RelateFuncRestoreSQL(ControlNO, RHandler ? RHandler->ETypeID() : String()))) {
    SelfMessage("恢复失败。", "提示", TMsgStype::sInfo);
    return;
  }
  SelfMessage("恢复成功。", "提示", TMsgStype::sInfo);
  // Stays true even if the user then leaves with RKBitbtn2, because the restore has already
  // reached the host.
  Changed = true;
  // The dialog stays open, so both views are rebuilt and the restored choice is read back from the
  // handler.
  AddAllFunc();
  LoadFuncTree();
  ShowFuncSetted();
}

void TfrmRelateFunction::RKBitbtn2Click(TObject*) { SetModalResult(mrCancel); }

TfrmRelateFunction* CreateFunctionSelectForm(TrkFuncRelateHandler* ARHandler, Integer AControlNo) {
  // Held here so that an exception while filling frees the form; release then hands it to the
  // caller.
  TOwned<TfrmRelateFunction> form(Create<TfrmRelateFunction>(Application));
  form->RHandler = ARHandler;
  form->ControlNO = AControlNo;
  form->AddAllFunc();
  form->LoadFuncTree();
  form->ShowFuncSetted();
  return form.release();
}

bool ShowFunctionSelect(TrkFuncRelateHandler* ARHandler, Integer AControlNo, TNotifyEvent AOnRefresh) {
  TOwned<TfrmRelateFunction> form(CreateFunctionSelectForm(ARHandler, AControlNo));
  if (AOnRefresh) AOnRefresh(form.get());
  form->ShowModal();
  // The value is read before the form is freed at the end of the scope.
  return form->Changed;
}

// Ties the class to Build and points the hook at ShowFunctionSelect; until this has run, the hook
// does not lead to this dialog.
void RelateFunctionSelectorInitialize() {
  RegisterMetaClass<TfrmRelateFunction, TForm>("TfrmRelateFunction");
  RegisterFormBuilder(ClassOf<TfrmRelateFunction>(), &TfrmRelateFunction::Build);
  // The bound controls' settings item opens this dialog.
  ShowFunctionSelectHook = &ShowFunctionSelect;
}
