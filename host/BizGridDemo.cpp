// "bizgrid", "bizgrid-menu" and "bizgrid-menu-open": the export form's line
// grid on the product grid over an in-memory host database - the stored
// layout puts the product name first and wider, two rows are ticked, lines
// without buyer tax number or tax code show red, and the grid offers the
// login user's two related functions of control 12; the second picture has
// the command menu popped up over the product name, the third has the
// layout group open and "增加一列(&Z)" cascaded down to a hidden column.
#include "host/BizGridDemo.h"

#include "host/HostServices.h"
#include "host/RenderForms.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/Raster.h"

// ---- the host ---------------------------------------------------------------------------------

TBizGridHost::TBizGridHost(const std::string& AFileUtf8, const String& ALoginEtypeID) {
  FDb.Open(AFileUtf8);
  RegisterHostProcs(FDb);
  Login(ALoginEtypeID);
}

TBizGridHost::~TBizGridHost() { FExist = nullptr; }

void TBizGridHost::Login(const String& AEtypeID) {
  FExist = nullptr;
  FExist = ComPtr<THostExistForm>(Create<THostExistForm>(FDb, FScreen, AEtypeID));
}

void TBizGridHost::Wire(TRkBandGrid* AGrid) {
  AGrid->SetBasicRecordAll_C(FExist->GetBasicRecordAll_C1());
  AGrid->SetGridFieldConfigClass(FExist->GetGGridFieldConfigClass1());
  AGrid->SetBasicDataLocal(FExist->GetGBasicDataLocalClass1());
  AGrid->SetLimitData(FExist->GetLimitData1());
}

// ---- the line grid ----------------------------------------------------------------------------

void DeclareDemoLineGrid(TRkBandGrid* AGrid) {
  AGrid->ClearAllField();
  for (const TDemoLineColumn& c : DemoLineGridColumns())
    AGrid->AddField(c.Field, c.Name, c.Name, c.Width, c.Visible, c.Title, false);
  if (auto* gx = static_cast<TvqCustomStdColumn*>(AGrid->FindColumnByFieldName("gx"))) {
    gx->SetButtonStyle(TgaColumnButtonStyle::gcbsCheckBox);
    gx->SetSelectCheckVisible(true);
    gx->SetReadOnly(false);
  }
}

TOwned<TClientDataSet> MakeDemoLineRows(Integer ARows, const std::vector<Integer>& ATicked) {
  auto ds = MakeOwned<TClientDataSet>(nullptr);
  for (const TDemoLineColumn& c : DemoLineGridColumns()) {
    switch (c.Field) {
      case TFieldsList::flNInt:
        ds->FieldDefs().Add(c.Name, TFieldType::ftInteger, 0);
        break;
      case TFieldsList::flNMemo:
        ds->FieldDefs().Add(c.Name, TFieldType::ftString, 40);
        break;
      default:
        ds->FieldDefs().Add(c.Name, TFieldType::ftFloat, 0);
        break;
    }
  }
  ds->CreateDataSet();
  const char* products[] = {"头孢克肟胶囊", "罗红霉素片", "复方氨酚烷胺片", "阿莫西林胶囊", "布洛芬缓释胶囊"};
  for (Integer i = 0; i < ARows; ++i) {
    ds->Append();
    const bool ticked = std::find(ATicked.begin(), ATicked.end(), i) != ATicked.end();
    ds->FieldByName("gx")->SetAsInteger(ticked ? 1 : 0);
    ds->FieldByName("billid")->SetAsInteger(i / 3 + 1);
    ds->FieldByName("billtype")->SetAsInteger(11);
    ds->FieldByName("Djh")->SetAsString("XS-" + IntToStr(1000 + i / 3));
    ds->FieldByName("billdate")->SetAsString("2026-12-0" + IntToStr(1 + i % 9));
    ds->FieldByName("billname")->SetAsString("零售单");
    ds->FieldByName("eFullName")->SetAsString("张三");
    ds->FieldByName("Gfmc")->SetAsString("城东诊所");
    if (i != 3) ds->FieldByName("Gfsh")->SetAsString("913301000000" + IntToStr(100 + i));
    if (i != 4) ds->FieldByName("ssflbm")->SetAsString("1070303010000000000");
    ds->FieldByName("Spbm")->SetAsString("YP" + IntToStr(101 + i));
    ds->FieldByName("Spmc")->SetAsString(String(products[i % 5]) + IntToStr(i));
    ds->FieldByName("Jldw")->SetAsString("盒");
    ds->FieldByName("Sl")->SetAsFloat(i + 1);
    ds->FieldByName("hsDj")->SetAsFloat(10.5);
    ds->FieldByName("hsJe")->SetAsFloat(10.5 * (i + 1));
    ds->FieldByName("totalmoney")->SetAsFloat(10.5 * (i + 1));
    ds->FieldByName("Slv")->SetAsFloat(13);
    ds->FieldByName("isout")->SetAsString(i % 2 ? "是" : "否");
    ds->Post();
  }
  ds->First();
  return ds;
}

namespace {

struct TDemoLineRed {
  void Draw(TObject* Sender, TgaDrawColumnCellArgs* AArgs) {
    auto* grid = dynamic_cast<TRkBandGrid*>(Sender);
    const Integer row = AArgs->DataRow();
    if (!grid || !grid->IsDataRow(row)) return;
    TgaColumn* gfsh = grid->FindColumnByFieldName("Gfsh");
    TgaColumn* code = grid->FindColumnByFieldName("ssflbm");
    const bool red = (gfsh && grid->GetCellText(gfsh, row).empty()) || (code && grid->GetCellText(code, row).empty());
    if (red) AArgs->Canvas()->Font()->SetColor(clRed);
  }
};
constinit TDemoLineRed gDemoLineRed;

// The export form's switches on its grids.
void SetExportGridOptions(TRkBandGrid* AGrid) {
  using enum TMenuOption;
  AGrid->SetMenuOptions(TMenuOptions{moAlign, moLock, moExcel, moRemember, moFilter, moDelConfig, moLocate,
                                     moNoShowFavorite, moCustom});
  AGrid->Setbasictype(TBasicType::btPtype);
  AGrid->RowColor()->SetTextColor(clRed);
  AGrid->RowColor()->SetBackColor(clSilver);
}

// One demo form with one product grid filling it, wired to the host.
TForm* NewLineGridForm(TBizGridHost& AHost, const String& ACaption, Integer AWidth, Integer AHeight,
                       TVmRkBandGrid*& AGrid) {
  TForm* form = NewDemoForm(ACaption, AWidth, AHeight, 900, 420);
  AGrid = PlaceDemoControl<TVmRkBandGrid>(form, form, 0, 0, form->ClientWidth(), form->ClientHeight());
  AGrid->SetAlign(TAlign::alClient);
  AHost.Wire(AGrid);
  SetExportGridOptions(AGrid);
  AGrid->SetMoudleno(DemoLineModule);
  // The host's related functions of control 12: two the login user may use.
  AGrid->SetMenuOptions(AGrid->MenuOptions() + TMenuOptions{TMenuOption::moRelateFunc});
  AGrid->SetFuncRelateHandler(AHost.Exist()->GetrkFuncRelateHandler1());
  AGrid->SetControlNo(DemoLineControlNo);
  DeclareDemoLineGrid(AGrid);
  AGrid->OnAfterDrawCell = DemoLineRedEvent();
  AGrid->InitGridData();
  return form;
}

// The demo's data and host live as long as its form.
class TDemoKeeper : public TComponent {
 public:
  using TComponent::TComponent;
  std::unique_ptr<TBizGridHost> Host;
  TOwned<TClientDataSet> Rows;
  void BeforeDestruction() override {
    Rows.reset();
    TComponent::BeforeDestruction();
  }
};

TForm* MakeLineGridDemo(Integer AWidth, Integer AHeight, TVmRkBandGrid*& AGrid) {
  auto host = std::make_unique<TBizGridHost>();
  StoreDemoLineLayout(*host);
  TForm* form = NewLineGridForm(*host, "业务表格", AWidth, AHeight, AGrid);
  auto* keeper = Create<TDemoKeeper>(form);
  keeper->Host = std::move(host);
  keeper->Rows = MakeDemoLineRows(40, {2, 5});
  AGrid->SetDataSet(keeper->Rows.get());
  return form;
}

TCustomForm* MakeBizGridDemo(Integer AWidth, Integer AHeight) {
  TVmRkBandGrid* grid = nullptr;
  return MakeLineGridDemo(AWidth, AHeight, grid);
}

// The menu windows are modal: they are drawn into the picture while they
// are up.
TRasterImage gMenuShot;

// The form with the shown menu windows drawn over it, first to last.
TRasterImage ShotWithMenus(TCustomForm* AForm, const std::vector<TCustomForm*>& AMenus) {
  TRasterImage shot = CaptureForm(AForm);
  for (TCustomForm* menu : AMenus) {
    const TRasterImage m = CaptureForm(menu);
    const Integer ox = menu->Left() - AForm->Left(), oy = menu->Top() - AForm->Top();
    for (Integer y = 0; y < m.Height; ++y)
      for (Integer x = 0; x < m.Width; ++x) {
        const Integer tx = ox + x, ty = oy + y;
        if (tx < 0 || ty < 0 || tx >= shot.Width || ty >= shot.Height) continue;
        shot.Pixels[size_t(ty) * size_t(shot.Width) + size_t(tx)] = m.Pixels[size_t(y) * size_t(m.Width) + size_t(x)];
      }
  }
  return shot;
}

// Right-clicks the product name of the third line.
void RightClickProductName(TForm* AForm, TVmRkBandGrid* AGrid) {
  TgaColumn* spmc = AGrid->FindColumnByFieldName("Spmc");
  const TRect cell = AGrid->CellRect(AGrid->DataToRawColumn(spmc->Index()), 2 + AGrid->TitleOffset());
  KeloInputAction a{};
  a.Kind = kaRightClick;
  const TPoint p = AGrid->ClientToScreen({cell.Left + 20, cell.Top + 5});
  const TPoint fp = AForm->ScreenToClient(p);
  a.X = fp.X;
  a.Y = fp.Y;
  AForm->PerformInput(a);
  Application->ProcessMessages();
}

TCustomForm* MakeBizGridMenuDemo(Integer AWidth, Integer AHeight) {
  TVmRkBandGrid* grid = nullptr;
  TForm* form = MakeLineGridDemo(AWidth, AHeight, grid);
  form->SetLeft(0);
  form->SetTop(0);
  form->Show();
  Application->ProcessMessages();
  gMenuShot = TRasterImage{};
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow",
                {TDriverStep::Inspect([form](TCustomForm* menu) { gMenuShot = ShotWithMenus(form, {menu}); }),
                 TDriverStep::Key(VK_ESCAPE)});
  RightClickProductName(form, grid);
  return form;
}

// The layout group opened through its toggle (the menu comes back in
// place), then "增加一列(&Z)" and its group "其它" opened by clicks: the
// document number was hidden first, so it is offered.
TCustomForm* MakeBizGridMenuOpenDemo(Integer AWidth, Integer AHeight) {
  TVmRkBandGrid* grid = nullptr;
  TForm* form = MakeLineGridDemo(AWidth, AHeight, grid);
  form->SetLeft(0);
  form->SetTop(0);
  form->Show();
  Application->ProcessMessages();
  // The user's column commands, beyond the export form's switches.
  grid->SetMenuOptions(grid->MenuOptions() + TMenuOptions{TMenuOption::moAdd, TMenuOption::moDelete, TMenuOption::moModify});
  auto* djh = static_cast<TvqCustomStdColumn*>(grid->FindColumnByFieldName("Djh"));
  grid->DoHideOneColumn(djh);
  gMenuShot = TRasterImage{};
  std::vector<TCustomForm*> open;
  auto keep = [&open](TCustomForm* menu) { open.push_back(menu); };
  TModalDriver driver;
  driver.Expect("TPopupMenuWindow", {TDriverStep::Click("▼ 显示设置菜单")})
      .Expect("TPopupMenuWindow", {TDriverStep::Inspect(keep), TDriverStep::Click("增加一列(&Z)"),
                                   TDriverStep::Key(VK_ESCAPE)})
      .Expect("TPopupMenuWindow",
              {TDriverStep::Inspect(keep), TDriverStep::Click("其它"), TDriverStep::Key(VK_ESCAPE)})
      .Expect("TPopupMenuWindow", {TDriverStep::Inspect([&](TCustomForm* menu) {
                                     keep(menu);
                                     gMenuShot = ShotWithMenus(form, open);
                                   }),
                                   TDriverStep::Key(VK_ESCAPE)});
  RightClickProductName(form, grid);
  return form;
}

TRasterImage CaptureMenuShot(TCustomForm* AForm) {
  return gMenuShot.Width > 0 ? gMenuShot : CaptureForm(AForm);
}

}  // namespace

TgaDrawColumnCellEvent DemoLineRedEvent() { return TgaDrawColumnCellEvent(&gDemoLineRed, &TDemoLineRed::Draw); }

void StoreDemoLineLayout(TBizGridHost& AHost) {
  TVmRkBandGrid* grid = nullptr;
  TOwned<TForm> form(NewLineGridForm(AHost, "布局", 900, 420, grid));
  TgaColumn* spmc = grid->FindColumnByFieldName("Spmc");
  TgaColumn* first = grid->FindColumnByFieldName("gx");
  grid->ColumnMoved(spmc, first);
  spmc->SetWidth(160);
  grid->ColumnConfig()->SetGridFieldTypeByColumn(static_cast<TvqCustomStdColumn*>(spmc), [&] {
    TGridFieldType e = grid->ColumnConfig()->GridFieldTypeByColumn(static_cast<TvqCustomStdColumn*>(spmc));
    e.DisplayColWidth = 160;
    return e;
  }());
  grid->ColumnConfig()->SaveBenModuleConfig('L');
}

void RegisterBizGridDemos() {
  RegisterRenderForm("bizgrid", &MakeBizGridDemo);
  RegisterRenderForm("bizgrid-menu", &MakeBizGridMenuDemo);
  RegisterRenderCapture("bizgrid-menu", &CaptureMenuShot);
  RegisterRenderForm("bizgrid-menu-open", &MakeBizGridMenuOpenDemo);
  RegisterRenderCapture("bizgrid-menu-open", &CaptureMenuShot);
}
