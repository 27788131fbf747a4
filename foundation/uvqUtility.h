// uvqUtility: the grid dialogs' base TgaDialog with the class-substitution
// hook, the canvas state saver, a growable list of method pointers, HSV
// colour arithmetic with Contrast, the locale values captured at load, and
// the marker of "invalid" variant values.
//
// GOnFindComponnentClass (nil until the business grid's unit sets it) may
// replace the class of every component a TgaDialog's builders make, and of
// every component made through CreateComponent (dialogs built in code use
// it so that the replacement applies there too).
#pragma once

#include "foundation/ugdSystem.h"
#include "platform/rtl/Variant.h"

// The class-substitution hook: (form or nil, class name, class in and out).
using TFindComponnentClassProc = void (*)(TForm* AForm, const String& AName, TComponentClass& AClass);
extern TFindComponnentClassProc GOnFindComponnentClass;
extern AnsiChar GDateSeparator;
extern Byte GCurrencyDecimals;
extern String GCurrencyString;
extern Byte GCurrencyFormat;

class TgaDialogEvents : public TComponent {
 public:
  using TComponent::TComponent;
  TNotifyEvent OnShow;
};

class TgaDialog : public TgdMainForm {
 public:
  explicit TgaDialog(TComponent* owner);

  TgaDialogEvents* DialogEvents() const { return FDialogEvents; }
  void SetDialogEvents(TgaDialogEvents* v) { FDialogEvents = v; }

  TComponentClass FindComponentClass(const String& name, TComponentClass componentClass);
  TComponent* CreateComponent(TComponentClass componentClass, TComponent* owner);

 protected:
  void Construct() override;
  void DoFindComponnentClass(TgdReader* reader, const String& className, TComponentClass& componentClass) override;
  void DoShow() override;

 private:
  TgaDialogEvents* FDialogEvents = nullptr;
};

TComponentClass FindComponentClass(const String& name, TComponentClass componentClass);
TComponent* CreateComponent(TComponentClass componentClass, TComponent* owner);

// ---- canvas state ------------------------------------------------------------

class TvqCanvasState : public TObject {
 public:
  void StoreCanvas(TCanvas* canvas);
  void RestoreCanvas();

 private:
  TColor FBrushColor = 0;
  TCanvas* FCanvas = nullptr;
  TColor FFontColor = 0;
  String FFontName;
  Integer FFontSize = 0;
  TColor FPenColor = 0;
  Integer FPenSize = 0;
};

class TvqCanvasRestorer : public TInterfacedObject {
 public:
  explicit TvqCanvasRestorer(TCanvas* canvas);
  ~TvqCanvasRestorer() override;

 private:
  TOwned<TvqCanvasState> FCanvasState;
};

// Saves brush colour, pen colour and width, font name, size and colour; they
// are written back when the last reference goes.
ComPtr<IInterface> AutoCanvasRestorer(TCanvas* canvas);

// ---- method list --------------------------------------------------------------

struct TMethod {
  void* Code = nullptr;
  void* Data = nullptr;
  friend bool operator==(const TMethod&, const TMethod&) = default;
};

class TvqMethodList : public TObject {
 public:
  TvqMethodList();
  Integer Add(const TMethod& method);
  Integer IndexOf(const TMethod& method) const;
  void Remove(const TMethod& method);
  Integer Count() const { return FCount; }
  Integer Capacity() const { return FMax; }
  const TMethod& Items(Integer index) const;

 private:
  Integer FCount = 0;
  std::vector<TMethod> FMethodList;
  Integer FMax = 0;
};

// ---- colours ------------------------------------------------------------------

// Hue 0..360 (0 for greys), saturation and value 0..100.
void RgbToHsv(Integer r, Integer g, Integer b, double& h, double& s, double& v);
void HsVToRgb(double h, double s, double v, Integer& r, Integer& g, Integer& b);
void Color2Rgb(TColor color, Integer& r, Integer& g, Integer& b);
TColor Rgb2Color(Integer r, Integer g, Integer b);

class TvqColor : public TObject {
 public:
  Integer R = 0, G = 0, B = 0;
  double GetHue() const;
  double GetSaturation() const;
  double GetValue() const;
};

// The colour with its saturation lowered by amount (at least 5); colours of
// saturation 5 or less are returned unchanged.
TColor Contrast(TColor color, Integer amount);

// ---- small helpers ----------------------------------------------------------------

String DateToLongStr(double date);
bool TryStrToDouble(const String& s, double& value);
Integer SByteLength(const String& s);
void AssignInvalidValue(Variant& v);
bool IsInvalidValue(const Variant& v);

void uvqUtilityInitialize();
void uvqUtilityFinalize();
