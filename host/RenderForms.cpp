// The render registry and the platform's own demo form.
#include "host/RenderForms.h"

#include <cairo.h>

#include <algorithm>
#include <map>

#include "host/HostSession.h"
#include "host/InsuranceRenders.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Raster.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Factories by name; allocated on first registration, kept for the process.
std::map<std::string, TRenderFormFactory>* gForms = nullptr;
// The names whose picture is not their form's: they take no size.
std::map<std::string, bool>* gNoSize = nullptr;
// Pictures a demo takes itself (a modal window it had up), by name.
std::map<std::string, TRenderCapture>* gCaptures = nullptr;

// Parses "WxH" (both positive, at most 4096).
bool ParseSize(const std::string& text, Integer& w, Integer& h) {
  // Splits at the first lowercase x, and each side must hold at least one character: "x480" and
  // "640x" fail here. In "640x480x2" the right part is "480x2", which fails in number below.
  size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto number = [](const std::string& s, Integer& out) {
    // At most four characters, all digits, so stoi can neither throw nor overflow. A sign or a
    // blank fails the digit test.
    if (s.empty() || s.size() > 4) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    out = std::stoi(s);
    // Refuses 0 and anything from 4097 to 9999, so a parsed size never looks like the 0 that
    // factories read as their own size.
    return out > 0 && out <= 4096;
  };
  // The width is already stored when the height turns out bad, so w and h count only when the
  // result is true.
  return number(text.substr(0, x), w) && number(text.substr(x + 1), h);
}

// The platform's controls side by side, so a person can see how the
// raster backend draws them.
TCustomForm* MakeControlsDemo(Integer clientWidth, Integer clientHeight) {
  // The default client area of 560x330 just holds the layout: the group box ends at 320 + 232 =
  // 552 across and the scroll box at 170 + 150 = 320 down.
  TForm* form = NewDemoForm("控件", clientWidth, clientHeight, 560, 330);
  auto* label = PlaceDemoControl<TLabel>(form, form, 8, 8, 200, 13);
  label->SetCaption("编码 Code:");
  auto* edit = PlaceDemoControl<TEdit>(form, form, 8, 24, 140, 21);
  edit->SetText("零售 Retail");
  auto* mask = PlaceDemoControl<TMaskEdit>(form, form, 8, 52, 140, 21);
  mask->SetEditMask("!0000-09-00;1;_");
  // PlaceDemoControl would set the bounds at once; made by hand, the list already has its integral
  // height on when they are set.
  auto* list = Create<TListBox>(form);
  list->SetParent(form);
  list->SetIntegralHeight(true);
  list->SetBounds(160, 24, 150, 60);
  for (const char* item : {"甲 Alpha", "乙 Beta", "丙 Gamma", "丁 Delta", "戊 Epsilon", "己 Zeta"})
    list->Items()->Add(item);
  list->SetItemIndex(1);
  auto* panel = PlaceDemoControl<TPanel>(form, form, 8, 100, 302, 60);
  panel->SetCaption("面板 Panel");
  // The form owns the button but the panel is its parent, so its place counts from the panel: 220,
  // 30 lies near 228, 130 on the form.
  auto* button = PlaceDemoControl<TButton>(form, panel, 220, 30, 75, 25);
  button->SetCaption("确定");

  // The choice controls of the dialogs, on the right.
  auto* group = PlaceDemoControl<TGroupBox>(form, form, 320, 8, 232, 100);
  group->SetCaption("分组 Group");
  auto* check = PlaceDemoControl<TCheckBox>(form, group, 12, 20, 100, 17);
  check->SetCaption("完全匹配");
  check->SetChecked(true);
  auto* unchecked = PlaceDemoControl<TCheckBox>(form, group, 120, 20, 100, 17);
  unchecked->SetCaption("Unchecked");
  auto* combo = Create<TComboBox>(form);
  combo->SetParent(group);
  combo->SetStyle(TComboBoxStyle::csDropDownList);
  combo->SetBounds(12, 44, 121, 21);
  for (const char* item : {"单价", "名称", "数量"}) combo->Items()->Add(item);
  combo->SetItemIndex(1);
  auto* picker = PlaceDemoControl<TDateTimePicker>(form, group, 12, 70, 121, 21);
  // A fixed date keeps the picture the same from day to day.
  picker->SetDate(EncodeDate(2026, 12, 12));
  auto* radios = PlaceDemoControl<TRadioGroup>(form, form, 320, 116, 157, 89);
  radios->SetCaption("查找范围");
  for (const char* item : {"全部范围", "当前光标向下", "当前光标向上"}) radios->Items()->Add(item);
  radios->SetItemIndex(0);
  auto* scroll = PlaceDemoControl<TScrollBox>(form, form, 8, 170, 302, 150);
  // Larger than the 302x150 scroll box in both directions, so there is something to scroll each
  // way.
  auto* inside = PlaceDemoControl<TPanel>(form, scroll, 4, 4, 360, 200);
  inside->SetCaption("滚动框 Scroll box");
  auto* number = PlaceDemoControl<TEdit>(form, form, 320, 214, 100, 21);
  number->SetText("12345");
  return form;
}

}  // namespace

// Registering a name again replaces its factory and its size rule together.
void RegisterRenderForm(const std::string& name, TRenderFormFactory factory, bool takesSize) {
  if (!gForms) gForms = new std::map<std::string, TRenderFormFactory>;
  // Holds the opposite of takesSize: true means that a size is refused.
  if (!gNoSize) gNoSize = new std::map<std::string, bool>;
  (*gForms)[name] = factory;
  (*gNoSize)[name] = !takesSize;
}

std::vector<std::string> RenderFormNames() {
  std::vector<std::string> names;
  if (gForms)
    for (const auto& [name, f] : *gForms) names.push_back(name);
  // These names come from a list of their own, not from gForms, the only place where
  // RenderNamedForm looks for a factory.
  for (const std::string& n : InsuranceRenderNames()) names.push_back(n);
  // The map's names are already in order, but those appended after them are not.
  std::sort(names.begin(), names.end());
  return names;
}

void RenderNamedForm(const std::string& name, const std::string& fileName, const std::string& sizeText) {
  // Must come before the look-up, as it fills gForms; repeated calls do nothing.
  RenderFormsInitialize();
  // The empty iterator only gives both branches one type. The next test checks the pointer first,
  // so it is never compared.
  auto it = gForms ? gForms->find(name) : decltype(gForms->end()){};
  if (!gForms || it == gForms->end()) {
    String known;
    for (const std::string& n : RenderFormNames()) known += (known.empty() ? "" : ", ") + n;
    throw EHostError("No demo form named " + UTF8ToGBK(name) + " (known: " + known + ")");
  }
  Integer w = 0, h = 0;
  // Without a size text w and h stay 0, and the form keeps its own size.
  if (!sizeText.empty() && !ParseSize(sizeText, w, h))
    throw EHostError("Bad size " + UTF8ToGBK(sizeText) + ": expected WxH, for example 640x480");
  if (!sizeText.empty() && gNoSize && (*gNoSize)[name])
    throw EHostError("The form " + UTF8ToGBK(name) +
                     " takes no size: its picture is of a window it opens at its own; render it without --size");
  // Raster mode for this form only: the host may go on without pixels.
  bool wasRaster = RasterPainting();
  // Switched on before the factory runs, because some factories already show their form and send
  // it input.
  SetRasterPainting(true);
  // Puts the former mode back on every way out, exceptions included. Being declared before
  // freeForm, it is destroyed after it, so the form is freed while raster mode is still on.
  struct TRestore {
    bool Was;
    ~TRestore() { SetRasterPainting(Was); }
  } restore{wasRaster};
  TCustomForm* form = it->second(w, h);
  // Frees the form also when the size is refused or the picture cannot be written.
  struct TFree {
    TCustomForm* F;
    ~TFree() { F->Free(); }
  } freeForm{form};
  // A fixed border is never sized by its user: another size is refused, not
  // drawn as a picture no one can see.
  if (w > 0 && form->HasFixedBorder() && (w != form->Width() || h != form->Height()))
    throw EHostError("The form " + UTF8ToGBK(name) + " has a fixed border and shows only at its own size " +
                     IntToStr(form->Width()) + "x" + IntToStr(form->Height()) + "; render it without --size");
  // One meaning for every form: the size is the form's outer size.
  form->SetBounds(0, 0, w > 0 ? w : form->Width(), h > 0 ? h : form->Height());
  form->Show();
  // Looked up by the same name as the factory; without an entry the form itself is pictured.
  auto capture = gCaptures ? gCaptures->find(name) : decltype(gCaptures->end()){};
  if (!gCaptures || capture == gCaptures->end()) {
    RenderFormToPng(form, UTF8ToGBK(fileName));
    return;
  }
  const TRasterImage img = capture->second(form);
  // RGB24 takes 32 bits a pixel, so a row of the image can be copied as uint32_t values.
  cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, img.Width, img.Height);
  // Cairo requires a flush before its pixels are touched directly, and the mark_dirty call once
  // they have been changed.
  cairo_surface_flush(png);
  unsigned char* data = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  // Copied row by row, since the source rows are packed at Width pixels while the surface's rows
  // start stride bytes apart.
  for (Integer y = 0; y < img.Height; ++y)
    std::copy_n(img.Pixels.begin() + ptrdiff_t(y) * img.Width, img.Width,
                reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride)));
  cairo_surface_mark_dirty(png);
  // The result is kept so that the surface is destroyed before a failure is thrown.
  const bool ok = cairo_surface_write_to_png(png, fileName.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(png);
  if (!ok) throw EInOutError("Cannot write the picture " + UTF8ToGBK(fileName));
}

void RegisterRenderCapture(const std::string& name, TRenderCapture capture) {
  if (!gCaptures) gCaptures = new std::map<std::string, TRenderCapture>;
  (*gCaptures)[name] = capture;
}

void RegisterControlsDemo() { RegisterRenderForm("controls", &MakeControlsDemo); }

// The flag is set before the registrations, so a call made after one of them threw would not try
// again. A demo whose function is not called here is not found by name unless something else
// registers it.
void RenderFormsInitialize() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterControlsDemo();
  RegisterBaseGridDemo();
  RegisterDbGridDemo();
  RegisterDbGridPaintDemos();
  RegisterDbGridGroupsDemo();
  RegisterDbGridEditDemo();
  RegisterStdGridDemo();
  RegisterGridDialogsDemo();
  RegisterFilterDlgDemo();
  RegisterBizButtonsDemo();
  RegisterBizEditsDemo();
  RegisterBizBoundDemo();
  RegisterPtypeDzDemo();
  RegisterRelateFuncDemo();
  RegisterBizGridDemos();
  RegisterDateFavoritesDemos();
  RegisterBizGridGroupDemos();
  RegisterDistributionDemos();
  RegisterFenBuChartDemo();
  RegisterBizGridFilterDemos();
  RegisterFormulaDemo();
  RegisterFormulaColumnDemo();
  RegisterEditorsDemos();
  RegisterSelfKindSelectorDemos();
  RegisterGroupSummaryDemos();
}

TForm* NewDemoForm(const String& caption, Integer width, Integer height, Integer defaultClientWidth,
                   Integer defaultClientHeight) {
  TForm* form = CreateNewForm<TForm>(nullptr);
  form->SetCaption(caption);
  // Each direction is decided by itself: a given size is the outer one, a default the client one.
  // With width 0 and height 400 the client width is the default and the outer height 400.
  if (width > 0) form->SetWidth(width);
  else form->SetClientWidth(defaultClientWidth);
  if (height > 0) form->SetHeight(height);
  else form->SetClientHeight(defaultClientHeight);
  return form;
}
