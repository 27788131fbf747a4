// The render registry and the platform's own demo form.
#include "host/RenderForms.h"

#include <map>

#include "host/HostSession.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Raster.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Factories by name; allocated on first registration, kept for the process.
std::map<std::string, TRenderFormFactory>* gForms = nullptr;

// Parses "WxH" (both positive, at most 4096).
bool ParseSize(const std::string& text, Integer& w, Integer& h) {
  size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto number = [](const std::string& s, Integer& out) {
    if (s.empty() || s.size() > 4) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    out = std::stoi(s);
    return out > 0 && out <= 4096;
  };
  return number(text.substr(0, x), w) && number(text.substr(x + 1), h);
}

// The platform's controls side by side, so a person can see how the
// raster backend draws them.
TCustomForm* MakeControlsDemo(Integer clientWidth, Integer clientHeight) {
  TForm* form = CreateNewForm<TForm>(nullptr);
  form->SetCaption("控件");
  form->SetClientWidth(clientWidth > 0 ? clientWidth : 320);
  form->SetClientHeight(clientHeight > 0 ? clientHeight : 200);
  auto* label = Create<TLabel>(form);
  label->SetParent(form);
  label->SetBounds(8, 8, 200, 13);
  label->SetCaption("编码 Code:");
  auto* edit = Create<TEdit>(form);
  edit->SetParent(form);
  edit->SetBounds(8, 24, 140, 21);
  edit->SetText("零售 Retail");
  auto* mask = Create<TMaskEdit>(form);
  mask->SetParent(form);
  mask->SetBounds(8, 52, 140, 21);
  mask->SetEditMask("!0000-09-00;1;_");
  auto* list = Create<TListBox>(form);
  list->SetParent(form);
  list->SetIntegralHeight(true);
  list->SetBounds(160, 24, 150, 60);
  for (const char* item : {"甲 Alpha", "乙 Beta", "丙 Gamma", "丁 Delta", "戊 Epsilon", "己 Zeta"})
    list->Items()->Add(item);
  list->SetItemIndex(1);
  auto* panel = Create<TPanel>(form);
  panel->SetParent(form);
  panel->SetBounds(8, 100, 302, 60);
  panel->SetCaption("面板 Panel");
  auto* button = Create<TButton>(form);
  button->SetParent(panel);
  button->SetBounds(220, 30, 75, 25);
  button->SetCaption("确定");
  return form;
}

}  // namespace

void RegisterRenderForm(const std::string& name, TRenderFormFactory factory) {
  if (!gForms) gForms = new std::map<std::string, TRenderFormFactory>;
  (*gForms)[name] = factory;
}

std::vector<std::string> RenderFormNames() {
  std::vector<std::string> names;
  if (gForms)
    for (const auto& [name, f] : *gForms) names.push_back(name);
  return names;
}

void RenderNamedForm(const std::string& name, const std::string& fileName, const std::string& sizeText) {
  RenderFormsInitialize();
  auto it = gForms ? gForms->find(name) : decltype(gForms->end()){};
  if (!gForms || it == gForms->end()) {
    String known;
    for (const std::string& n : RenderFormNames()) known += (known.empty() ? "" : ", ") + n;
    throw EHostError("No demo form named " + UTF8ToGBK(name) + " (known: " + known + ")");
  }
  Integer w = 0, h = 0;
  if (!sizeText.empty() && !ParseSize(sizeText, w, h))
    throw EHostError("Bad size " + UTF8ToGBK(sizeText) + ": expected WxH, for example 640x480");
  // Raster mode for this form only: the host may go on without pixels.
  bool wasRaster = RasterPainting();
  SetRasterPainting(true);
  struct TRestore {
    bool Was;
    ~TRestore() { SetRasterPainting(Was); }
  } restore{wasRaster};
  TCustomForm* form = it->second(w, h);
  struct TFree {
    TCustomForm* F;
    ~TFree() { F->Free(); }
  } freeForm{form};
  form->SetLeft(0);
  form->SetTop(0);
  form->Show();
  RenderFormToPng(form, UTF8ToGBK(fileName));
}

void RegisterControlsDemo() { RegisterRenderForm("controls", &MakeControlsDemo); }

void RenderFormsInitialize() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterControlsDemo();
  RegisterBaseGridDemo();
  RegisterStdGridDemo();
}
