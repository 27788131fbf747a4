// A small TgaCustomGrid descendant for the tests: it records the cells it
// is asked to draw, keeps edit texts per cell and counts the hooks the
// tests look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "grids/uvqGrids.h"
#include "platform/ui/Forms.h"

struct TDrawnCell {
  Integer Col, Row;
  TRect R;
  TgaGridDrawState State;
};

class TTestGrid : public TgaCustomGrid {
 public:
  using TgaCustomGrid::TgaCustomGrid;
  using TgaCustomGrid::CalcSizingState;
  using TgaCustomGrid::ChangeSize;
  using TgaCustomGrid::MoveCurrent;
  using TgaCustomGrid::AdjustSize;

  std::vector<TDrawnCell> Drawn;
  Integer ColWidthsChangedCount = 0;
  Integer PaintCount = 0;
  std::map<std::pair<Integer, Integer>, String> Texts;
  std::vector<std::pair<std::pair<Integer, Integer>, String>> SetTextLog;
  std::function<void()> OnSizeChanged;
  std::function<bool(char)> AcceptKey;
  Integer EditLimit = 0;
  TgaEditStyle EditStyle = TgaEditStyle::gesSimple;

  String GetEditText(Integer c, Integer r) override {
    auto it = Texts.find({c, r});
    return it == Texts.end() ? String() : it->second;
  }
  void SetEditText(Integer c, Integer r, const String& v) override {
    Texts[{c, r}] = v;
    SetTextLog.push_back({{c, r}, v});
  }
  bool CanEditAcceptKey(char key) override { return AcceptKey ? AcceptKey(key) : true; }
  Integer GetEditLimit() override { return EditLimit; }
  TgaEditStyle GetEditStyle(Integer, Integer) override { return EditStyle; }

 protected:
  TgaInplaceEdit* CreateEditor() override {
    if (PickItems.empty()) return Create<TgaInplaceEdit>(this);
    auto* ed = Create<TgaInplaceListEdit>(this);
    ed->OnGetPickListitems = TgaOnGetPickListItems(this, &TTestGrid::GetPickItems);
    return ed;
  }
  void GetPickItems(Integer, Integer, TStrings* items) {
    for (const String& s : PickItems) items->Add(s);
  }

 public:
  // With items, the editor is a list editor offering them.
  std::vector<String> PickItems;

 protected:
  void DrawCell(Integer c, Integer r, TRect rect, TgaGridDrawState s) override {
    Drawn.push_back({c, r, rect, s});
    if (!DrawTexts) return;
    char text[24];
    std::snprintf(text, sizeof text, "%d,%d", c, r);
    Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, text);
  }

 public:
  bool DrawTexts = false;

 protected:
  void ColWidthsChanged() override {
    ++ColWidthsChangedCount;
    TgaCustomGrid::ColWidthsChanged();
  }
  void SizeChanged(Integer, Integer) override {
    if (OnSizeChanged) OnSizeChanged();
  }
  // Counts the paints that draw (a paint under the lock only notes it).
  void Paint() override {
    if (PaintLock() == 0) ++PaintCount;
    TgaCustomGrid::Paint();
  }
};

// A shown form holding one test grid of a known client size (no border,
// no scroll bars unless a test turns them on).
class GridFormTest : public testing::Test {
 protected:
  void SetUp() override {
    form.reset(CreateNewForm<TForm>(Application));
    form->SetBounds(0, 0, 600, 400);
    grid = Create<TTestGrid>(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(TBorderStyle::bsNone);
    grid->SetScrollBars(TScrollStyle::ssNone);
    grid->SetBounds(0, 0, 300, 200);
  }
  void TearDown() override { form.reset(); }
  void ShowForm() {
    form->Show();
    Application->ProcessMessages();
  }

  TOwned<TForm> form;
  TTestGrid* grid = nullptr;
};

// Input through the form, as a user gives it.
inline void PressKey(TCustomForm* form, uint32_t vk, uint32_t shift = 0) {
  KeloInputAction a{};
  a.Kind = kaKeyPress;
  a.Key = vk;
  a.Shift = shift;
  form->PerformInput(a);
  Application->ProcessMessages();
}
inline void TypeText(TCustomForm* form, const char* text) {
  KeloInputAction a{};
  a.Kind = kaType;
  a.Text = text;
  form->PerformInput(a);
  Application->ProcessMessages();
}
inline void ClickAt(TCustomForm* form, Integer x, Integer y) {
  KeloInputAction a{};
  a.Kind = kaClick;
  a.X = x;
  a.Y = y;
  form->PerformInput(a);
  Application->ProcessMessages();
}
constexpr uint32_t kShift = 1, kCtrl = 2, kAlt = 4;

inline void FormInput(TCustomForm* form, uint32_t kind, Integer x = 0, Integer y = 0, uint32_t key = 0,
                      Integer delta = 0) {
  KeloInputAction a{};
  a.Kind = kind;
  a.X = x;
  a.Y = y;
  a.Key = key;
  a.Delta = delta;
  form->PerformInput(a);
  Application->ProcessMessages();
}
