/*
 * Gives the grid dialogs their shared base and a set of independent helpers. Components are
 * created through a lookup that lets one global hook swap the class, whether the request comes
 * from a form being read, from a dialog's own code or from the free functions. The canvas saver,
 * the method list and the colour conversions keep their state in their own objects or arguments.
 * The locale globals hold defaults until uvqUtilityInitialize copies the real values.
 */
#include "foundation/uvqUtility.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"

TFindComponnentClassProc GOnFindComponnentClass = nullptr;
AnsiChar GDateSeparator = '-';
Byte GCurrencyDecimals = 2;
// constinit: the library's unit initialisation may run before C++ dynamic
// initialisers, so unit globals must need none.
constinit String GCurrencyString;
Byte GCurrencyFormat = 0;

// ---- TgaDialog ----------------------------------------------------------------

TgaDialog::TgaDialog(TComponent* owner) : TgdMainForm(owner) { FCustomControl = true; }

void TgaDialog::Construct() {
  TgdMainForm::Construct();
  SetPosition(TPosition::poMainFormCenter);
  SetBorderStyle(TFormBorderStyle::bsDialog);
}

TComponentClass TgaDialog::FindComponentClass(const String& name, TComponentClass componentClass) {
  // The hook receives the class by reference and may overwrite it; with no hook set, the class
  // passed in comes back unchanged.
  if (GOnFindComponnentClass) GOnFindComponnentClass(this, name, componentClass);
  return componentClass;
}

TComponent* TgaDialog::CreateComponent(TComponentClass componentClass, TComponent* owner) {
  return FindComponentClass(componentClass->ClassName(), componentClass)->Create(owner);
}

void TgaDialog::DoFindComponnentClass(TgdReader*, const String& className, TComponentClass& componentClass) {
  componentClass = FindComponentClass(className, componentClass);
}

void TgaDialog::DoShow() {
  TgdMainForm::DoShow();
  if (FDialogEvents && FDialogEvents->OnShow) FDialogEvents->OnShow(this);
}

TComponentClass FindComponentClass(const String& name, TComponentClass componentClass) {
  // There is no form here, so a hook must accept nullptr as its first argument.
  if (GOnFindComponnentClass) GOnFindComponnentClass(nullptr, name, componentClass);
  return componentClass;
}

TComponent* CreateComponent(TComponentClass componentClass, TComponent* owner) {
  return FindComponentClass(componentClass->ClassName(), componentClass)->Create(owner);
}

// ---- canvas state ----------------------------------------------------------------

void TvqCanvasState::StoreCanvas(TCanvas* canvas) {
  // Only the pointer is kept, so the canvas must outlive this state and the restorer that holds
  // it.
  FCanvas = canvas;
  FBrushColor = canvas->Brush()->Color();
  FPenColor = canvas->Pen()->Color();
  FPenSize = canvas->Pen()->Width();
  FFontName = canvas->Font()->Name();
  FFontSize = canvas->Font()->Size();
  FFontColor = canvas->Font()->Color();
}

void TvqCanvasState::RestoreCanvas() {
  if (!FCanvas) return;
  FCanvas->Brush()->SetColor(FBrushColor);
  FCanvas->Pen()->SetColor(FPenColor);
  FCanvas->Pen()->SetWidth(FPenSize);
  FCanvas->Font()->SetName(FFontName);
  FCanvas->Font()->SetSize(FFontSize);
  FCanvas->Font()->SetColor(FFontColor);
}

TvqCanvasRestorer::TvqCanvasRestorer(TCanvas* canvas) : FCanvasState(MakeOwned<TvqCanvasState>()) {
  FCanvasState->StoreCanvas(canvas);
}

TvqCanvasRestorer::~TvqCanvasRestorer() { FCanvasState->RestoreCanvas(); }

// The caller has to keep the returned reference for as long as it draws; dropping it at once
// restores the canvas at once.
ComPtr<IInterface> AutoCanvasRestorer(TCanvas* canvas) {
  return ComPtr<IInterface>(static_cast<IInterface*>(Create<TvqCanvasRestorer>(canvas)));
}

// ---- TvqMethodList ------------------------------------------------------------------

TvqMethodList::TvqMethodList() : FMethodList(10), FMax(10) {}

Integer TvqMethodList::Add(const TMethod& method) {
  // FMax is the vector's size and FCount the slots in use, so a full list doubles first: the
  // eleventh Add grows it from 10 to 20. Duplicates are accepted.
  if (FCount == FMax) {
    FMax *= 2;
    FMethodList.resize(size_t(FMax));
  }
  FMethodList[size_t(FCount)] = method;
  return FCount++;
}

Integer TvqMethodList::IndexOf(const TMethod& method) const {
  for (Integer i = 0; i < FCount; ++i)
    if (FMethodList[size_t(i)] == method) return i;
  return -1;
}

void TvqMethodList::Remove(const TMethod& method) {
  Integer i = IndexOf(method);
  if (i < 0) return;
  // Closes the gap and keeps the order: removing index 0 of three moves entries 1 and 2 to 0 and
  // 1, then clears slot 2. Only the first match goes.
  for (Integer j = i; j < FCount - 1; ++j) FMethodList[size_t(j)] = FMethodList[size_t(j + 1)];
  --FCount;
  FMethodList[size_t(FCount)] = TMethod{};
}

// The reference points into the vector, so an Add that grows the list makes it invalid.
const TMethod& TvqMethodList::Items(Integer index) const {
  if (index < 0 || index >= FCount) throw Exception(Format("List index out of bounds (%d)", {index}));
  return FMethodList[size_t(index)];
}

// ---- colours --------------------------------------------------------------------------

void RgbToHsv(Integer r, Integer g, Integer b, double& h, double& s, double& v) {
  double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
  double mx = std::max({rf, gf, bf}), mn = std::min({rf, gf, bf});
  double delta = mx - mn;
  v = mx * 100.0;
  // Black has a maximum of 0; the test avoids dividing 0 by 0.
  s = mx == 0 ? 0 : delta / mx * 100.0;
  if (delta == 0) {
    h = 0;
    return;
  }
  // The largest channel picks the base angle (0, 120 or 240) and the other two shift it by up to
  // 60 either way. For 255, 128, 0 the hue is 60 * 0.502, about 30.1.
  if (mx == rf) h = 60.0 * (gf - bf) / delta;
  else if (mx == gf) h = 60.0 * (2.0 + (bf - rf) / delta);
  else h = 60.0 * (4.0 + (rf - gf) / delta);
  // Red with more blue than green comes out negative: 255, 0, 128 gives about -30.1, which becomes
  // 329.9.
  if (h < 0) h += 360.0;
}

void HsVToRgb(double h, double s, double v, Integer& r, Integer& g, Integer& b) {
  double sf = s / 100.0, vf = v / 100.0;
  double rf = vf, gf = vf, bf = vf;
  if (sf > 0) {
    // Splits the circle into six sectors of 60 degrees, with 360 taken as 0. Hue 30 at full
    // saturation and value gives sector 0 and f 0.5, so t is 0.5 and the result is 255, 127, 0.
    double hh = h >= 360.0 ? 0 : h / 60.0;
    int i = int(std::floor(hh));
    double f = hh - i;
    double p = vf * (1 - sf), q = vf * (1 - sf * f), t = vf * (1 - sf * (1 - f));
    switch (i) {
      case 0: rf = vf; gf = t; bf = p; break;
      case 1: rf = q; gf = vf; bf = p; break;
      case 2: rf = p; gf = vf; bf = t; break;
      case 3: rf = p; gf = q; bf = vf; break;
      case 4: rf = t; gf = p; bf = vf; break;
      default: rf = vf; gf = p; bf = q; break;
    }
  }
  r = Integer(std::trunc(rf * 255.0));
  g = Integer(std::trunc(gf * 255.0));
  b = Integer(std::trunc(bf * 255.0));
}

void Color2Rgb(TColor color, Integer& r, Integer& g, Integer& b) {
  TColor c = ColorToRGB(color);
  r = GetRValue(c);
  g = GetGValue(c);
  b = GetBValue(c);
}

// The casts keep the low 8 bits only, so 256 turns into 0 instead of being limited to 255.
TColor Rgb2Color(Integer r, Integer g, Integer b) { return RGB(uint8_t(r), uint8_t(g), uint8_t(b)); }

double TvqColor::GetHue() const {
  double h, s, v;
  RgbToHsv(R, G, B, h, s, v);
  return h;
}
double TvqColor::GetSaturation() const {
  double h, s, v;
  RgbToHsv(R, G, B, h, s, v);
  return s;
}
double TvqColor::GetValue() const {
  double h, s, v;
  RgbToHsv(R, G, B, h, s, v);
  return v;
}

TColor Contrast(TColor color, Integer amount) {
  Integer r, g, b;
  Color2Rgb(color, r, g, b);
  double h, s, v;
  RgbToHsv(r, g, b, h, s, v);
  if (s <= 5) return color;
  // An amount of 0 selects the minimum of 5, not the old saturation. From 80, an amount of 30
  // gives 50 and an amount of 90 stops at 5; hue and value stay.
  double ns = amount == 0 ? 5 : std::clamp(s - amount, 5.0, 100.0);
  HsVToRgb(h, ns, v, r, g, b);
  return Rgb2Color(r, g, b);
}

// ---- small helpers -----------------------------------------------------------------------

String DateToLongStr(double date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  // Zero padding fixes the width: 5 March 2024 with separator '-' gives 2024-03-05.
  return Format("%.4d%s%.2d%s%.2d", {unsigned(y), String(1, GDateSeparator), unsigned(m), String(1, GDateSeparator),
                                     unsigned(d)});
}

bool TryStrToDouble(const String& s, double& value) { return TryStrToFloat(s, value); }

Integer SByteLength(const String& s) { return Length(s); }

void AssignInvalidValue(Variant& v) { v = Variant::Invalid(); }

bool IsInvalidValue(const Variant& v) { return v.IsInvalid(); }

void uvqUtilityInitialize() {
  // The locale's values (the one fixed profile of the system).
  GDateSeparator = DateSeparator;
  // These are copies taken once, so later changes to the locale variables do not show here until
  // this runs again.
  GCurrencyDecimals = CurrencyDecimals;
  GCurrencyString = CurrencyString;
  GCurrencyFormat = CurrencyFormat;
  RegisterMetaClass<TgaDialogEvents, TComponent>("TgaDialogEvents");
  RegisterMetaClass<TgaDialog, TgdMainForm>("TgaDialog");
}

// Gives the text's memory back too: a plug-in that is unloaded must leave
// nothing behind.
void uvqUtilityFinalize() { String().swap(GCurrencyString); }
