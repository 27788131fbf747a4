// uvqFilterControl: the operator tables, the elements, the rows and the view
// (rows from the criteria and back, rendering and layout, painting, hit
// tests). The actions, the editor, the pop-up window and the controls are
// in uvqFilterControlActions.cpp.
//
// Layout numbers: a row's top-left is (20 x level + 5, 25 x index + 5);
// elements are placed left to right, 8 pixels apart, vertically centred in
// the 25-pixel row.
#include "grids/uvqFilterControl.h"

#include <algorithm>
#include <cmath>

#include "foundation/uvqFilterConst.h"
#include "foundation/uvqVariant.h"
#include "grids/uvqGridFilter.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Finally.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

// ---- operators ----------------------------------------------------------------------------

String GetFilterControlOperatorText(TvqFilterControlOperator AOperator) {
  using O = TvqFilterControlOperator;
  // The switch picks the untranslated word and the last line passes it through vqSFilterString.
  // The pointer starts as null, so an operator added to the enum needs its own case here; without
  // one, null would reach that call. fcoNone leaves early with an empty text.
  const char* word = nullptr;
  switch (AOperator) {
    case O::fcoNone: return String();
    case O::fcoEqual: word = vqSFilterOperatorEqual; break;
    case O::fcoNotEqual: word = vqSFilterOperatorNotEqual; break;
    case O::fcoLess: word = vqSFilterOperatorLess; break;
    case O::fcoLessEqual: word = vqSFilterOperatorLessEqual; break;
    case O::fcoGreater: word = vqSFilterOperatorGreater; break;
    case O::fcoGreaterEqual: word = vqSFilterOperatorGreaterEqual; break;
    case O::fcoLike: word = vqSFilterOperatorLike; break;
    case O::fcoNotLike: word = vqSFilterOperatorNotLike; break;
    case O::fcoBlanks: word = vqSFilterOperatorIsNull; break;
    case O::fcoNonBlanks: word = vqSFilterOperatorIsNotNull; break;
    case O::fcoBetween: word = vqSFilterOperatorBetween; break;
    case O::fcoNotBetween: word = vqSFilterOperatorNotBetween; break;
    case O::fcoInList: word = vqSFilterOperatorInList; break;
    case O::fcoNotInList: word = vqSFilterOperatorNotInList; break;
    case O::fcoYesterday: word = vqSFilterOperatorYesterday; break;
    case O::fcoToday: word = vqSFilterOperatorToday; break;
    case O::fcoTomorrow: word = vqSFilterOperatorTomorrow; break;
    case O::fcoLastWeek: word = vqSFilterOperatorLastWeek; break;
    case O::fcoLastMonth: word = vqSFilterOperatorLastMonth; break;
    case O::fcoLastYear: word = vqSFilterOperatorLastYear; break;
    case O::fcoThisWeek: word = vqSFilterOperatorThisWeek; break;
    case O::fcoThisMonth: word = vqSFilterOperatorThisMonth; break;
    case O::fcoThisYear: word = vqSFilterOperatorThisYear; break;
    case O::fcoNextWeek: word = vqSFilterOperatorNextWeek; break;
    case O::fcoNextMonth: word = vqSFilterOperatorNextMonth; break;
    case O::fcoNextYear: word = vqSFilterOperatorNextYear; break;
  }
  return vqSFilterString(word);
}

// Turns the operator shown in a row into the kind stored in the criteria. Blanks and non-blanks
// have no kind of their own: they become equal and not equal, and InitByCriteriaItem recognises
// them again by the null value. The other operators are shifted by position, which works only
// while both enums list them in the same order.
TvqFilterOperatorKind OperatorMap(TvqFilterControlOperator AOperator) {
  using O = TvqFilterControlOperator;
  using K = TvqFilterOperatorKind;
  switch (AOperator) {
    case O::fcoNone:
    case O::fcoEqual:
    case O::fcoBlanks: return K::foEqual;
    case O::fcoNotEqual:
    case O::fcoNonBlanks: return K::foNotEqual;
    default: break;
  }
  const int code = int(AOperator);
  // fcoLess .. fcoNotLike follow foLess .. foNotLike; fcoBetween .. fcoNextYear
  // follow foBetween .. foNextYear.
  if (code <= int(O::fcoNotLike)) return K(code - int(O::fcoLess) + int(K::foLess));
  return K(code - int(O::fcoBetween) + int(K::foBetween));
}

// The way back from a stored kind. Two shifts are needed because the row operators have blanks and
// non-blanks between the like pair and the between pair, while the kinds do not. foEqual gives
// fcoEqual even for a null value, so the caller has to test for null itself.
TvqFilterControlOperator OperatorKindMap(TvqFilterOperatorKind AKind) {
  using O = TvqFilterControlOperator;
  using K = TvqFilterOperatorKind;
  const int code = int(AKind);
  if (code <= int(K::foNotLike)) return O(code - int(K::foEqual) + int(O::fcoEqual));
  return O(code - int(K::foBetween) + int(O::fcoBetween));
}

// The caller passes True for an equal condition on a null and False for a not-equal one.
TvqFilterControlOperator ExtOperatorKindMap(bool ABlanks) {
  return ABlanks ? TvqFilterControlOperator::fcoBlanks : TvqFilterControlOperator::fcoNonBlanks;
}

// The run from fcoEqual to fcoNonBlanks is what a row may be switched to; between, in-list and
// date windows lie beyond it. Without a column the whole run is returned. Numbers and dates lose
// the like pair, which compares text patterns.
TvqFilterControlOperators GetSupportedFilterOperators(TvqFilterControlColumn* AColumn) {
  TvqFilterControlOperators result;
  for (int i = int(TvqFilterControlOperator::fcoEqual); i <= int(TvqFilterControlOperator::fcoNonBlanks); ++i)
    result.Include(TvqFilterControlOperator(i));
  if (!AColumn) return result;
  const TgaFilterFieldType type = AColumn->GetFilterFieldType();
  if (type == TgaFilterFieldType::fdNumeric || type == TgaFilterFieldType::fdDatetime) {
    result.Exclude(TvqFilterControlOperator::fcoLike);
    result.Exclude(TvqFilterControlOperator::fcoNotLike);
  }
  return result;
}

namespace {

bool IsLikeOperator(TvqFilterControlOperator AOperator) {
  return AOperator == TvqFilterControlOperator::fcoLike || AOperator == TvqFilterControlOperator::fcoNotLike;
}

bool IsBlanksOperator(TvqFilterControlOperator AOperator) {
  return AOperator == TvqFilterControlOperator::fcoBlanks || AOperator == TvqFilterControlOperator::fcoNonBlanks;
}

// Relies on between, not between, in list and not in list being neighbours in the enum. These are
// the operators whose values are typed as one text parted by ";"; the date windows after them are
// not included.
bool IsRangeOperator(TvqFilterControlOperator AOperator) {
  return AOperator >= TvqFilterControlOperator::fcoBetween && AOperator <= TvqFilterControlOperator::fcoNotInList;
}

bool IsBetweenOperator(TvqFilterControlOperator AOperator) {
  return AOperator == TvqFilterControlOperator::fcoBetween || AOperator == TvqFilterControlOperator::fcoNotBetween;
}

// The null text of the filter words (empty unless translated).
String NullText() { return vqSFilterString(vqSFilterBlankCaption); }

// A value's display text in a criteria: its text, or the null text for a
// soft null.
String CriteriaDisplayText(TvqValueInfo* AInfo) {
  return VarIsSoftNull(AInfo->Value()) ? NullText() : AInfo->ValueText();
}

// Splits a display text of several values at ";".
std::vector<String> SplitValues(const String& AText) {
  // The text is walked by character, so a double-byte pair is copied whole. Empty parts are kept:
  // "3; 5;" gives "3", "5" and an empty third part, and an empty text gives one empty part, so the
  // result has at least one entry.
  std::vector<String> parts;
  String part;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (GBKCharLength(AText, i) == 2) {
      part += AText[i];
      part += AText[++i];
      continue;
    }
    if (AText[i] == ';') {
      parts.push_back(Trim(part));
      part.clear();
      continue;
    }
    part += AText[i];
  }
  parts.push_back(Trim(part));
  return parts;
}

// Rounds half to even, as the layout's centring did.
Integer RoundHalfEven(double AValue) { return Integer(std::nearbyint(AValue)); }

}  // namespace

// Puts a backslash before the characters that mean something in a like pattern, so that typed text
// matches literally: 5%_a becomes 5\%\_a.
String ConvertLikeContent(const String& AText) {
  String result;
  result.reserve(AText.size() + 4);
  for (size_t i = 0; i < AText.size(); ++i) {
    if (GBKCharLength(AText, i) == 2) {
      // A trail byte may look like "\" or "_": copy the pair untouched.
      result += AText[i];
      result += AText[++i];
      continue;
    }
    const char c = AText[i];
    if (c == '%' || c == '_' || c == '\\') result += '\\';
    result += AText[i];
  }
  return result;
}

String ConvertLikeFilterText(const String& AText) {
  // Text in square brackets is taken as a finished pattern and passed on without escaping: [a%]
  // gives a%, which matches a beginning. Other text is escaped and searched anywhere: 50% gives
  // %50\%%. Empty brackets are too short for the first rule and are searched for as text.
  if (AText.size() > 2 && AText.front() == '[' && AText.back() == ']') return AText.substr(1, AText.size() - 2);
  return "%" + ConvertLikeContent(AText) + "%";
}

// ---- elements -----------------------------------------------------------------------------

TvqFilterElement::TvqFilterElement(TComponent* AOwner) : TComponent(AOwner), FFont(MakeOwned<TFont>()) {
  FFont->SetName("新宋体");
  FFont->SetSize(9);
  FFont->SetCharset(GB2312_CHARSET);
}

void TvqFilterElement::BeforeDestruction() {
  // The container is told while the element is still whole, before the base class takes it apart.
  if (FContainer) FContainer->RemoveElement(this);
  TComponent::BeforeDestruction();
}

void TvqFilterElement::DoClick() {
  // A copy: the handler may free this element (a deleted row).
  TNotifyEvent handler = OnClick;
  if (handler) handler(this);
}

void TvqFilterElement::MouseDown() { DoClick(); }
void TvqFilterElement::MouseEnter() {}
void TvqFilterElement::MouseLeave() {}
void TvqFilterElement::MouseOver() {}
void TvqFilterElement::Paint(TCanvas* /*ACanvas*/) {}

void TvqFilterElement::Draw(TCanvas* ACanvas) {
  if (FVisible) Paint(ACanvas);
}

void TvqFilterElement::SetEnabled(bool AValue) { FEnabled = AValue; }

void TvqFilterElement::SetVisible(bool AValue) {
  if (FVisible == AValue) return;
  FVisible = AValue;
  if (FContainer) FContainer->Invalidate();
}

TvqFilterLabel::TvqFilterLabel(TComponent* AOwner) : TvqFilterElement(AOwner) { FFont->SetColor(clBlack); }

void TvqFilterLabel::Paint(TCanvas* ACanvas) {
  FCanvas = ACanvas;
  ACanvas->Font()->Assign(FFont.get());
  // A clear brush leaves the background under the text as it is. The last line sets it solid
  // again, so that whatever is painted next on the shared canvas can fill.
  ACanvas->Brush()->SetStyle(TBrushStyle::bsClear);
  TRect r = BoundsRect();
  const uint32_t flags = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  if (!FEnabled) {
    // The disabled look is a highlight copy one pixel down and right with the grey text over it,
    // so the copy has to be drawn first.
    TRect shadow{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
    ACanvas->Font()->SetColor(clBtnHighlight);
    ACanvas->DrawText(FText, shadow, flags);
    ACanvas->Font()->SetColor(clGrayText);
    ACanvas->DrawText(FText, r, flags);
  } else {
    ACanvas->DrawText(FText, r, flags);
    if (FUnderLine && !FText.empty()) {
      const Integer th = ACanvas->TextHeight(FText);
      // The line runs directly below the centred text: in a label 15 high with text 12 high, the
      // text starts 1 pixel down and the line lies at 13.
      const Integer y = r.Top + (r.Bottom - r.Top - th) / 2 + th;
      ACanvas->Pen()->SetColor(FFont->Color());
      ACanvas->Pen()->SetStyle(TPenStyle::psSolid);
      ACanvas->Pen()->SetWidth(1);
      ACanvas->MoveTo(r.Left, y);
      ACanvas->LineTo(r.Left + ACanvas->TextWidth(FText), y);
    }
  }
  ACanvas->Brush()->SetStyle(TBrushStyle::bsSolid);
}

TvqFilterLink::TvqFilterLink(TComponent* AOwner) : TvqFilterLabel(AOwner) {
  FFont->SetColor(clRed);
  FCursor = crHandPoint;
}

void TvqFilterLink::SetLinkColor(TColor AValue) {
  FLinkColor = AValue;
  FFont->SetColor(AValue);
}

TvqFilterValueLink::TvqFilterValueLink(TComponent* AOwner) : TvqFilterLabel(AOwner) { FFont->SetColor(clBlack); }

void TvqFilterValueLink::BeforeDestruction() {
  // The editor may still be working on this link, so it has to let go before the link is
  // destroyed. Condition, view and editor are tested in turn, as the link can exist without any of
  // them.
  if (FCondition && FCondition->View() && FCondition->View()->Editor())
    FCondition->View()->Editor()->Detach(this);
  TvqFilterLabel::BeforeDestruction();
}

void TvqFilterValueLink::MouseEnter() {
  // Hovering is enough to open the editor on a value. Blanks and non-blanks compare with no value,
  // so there is nothing to edit.
  if (!FCondition || IsBlanksOperator(FCondition->Operator())) return;
  if (TvqFilterEditor* editor = FCondition->View()->Editor()) editor->Edit(FCondition, this);
}

TvqFilterButton::TvqFilterButton(TComponent* AOwner) : TvqFilterElement(AOwner) {}

void TvqFilterButton::MouseEnter() { FMouseInControl = true; }
void TvqFilterButton::MouseLeave() { FMouseInControl = false; }

void TvqFilterButton::SetEnabled(bool AValue) {
  TvqFilterElement::SetEnabled(AValue);
  // Enabling puts the button back to bsUp, whatever state it had before.
  FState = AValue ? TvqButtonState::bsUp : TvqButtonState::bsDisabled;
}

void TvqFilterButton::Paint(TCanvas* ACanvas) {
  TRect r = BoundsRect();
  const bool down = FState == TvqButtonState::bsDown || FState == TvqButtonState::bsExclusive;
  if (!FTransparent) {
    ACanvas->Brush()->SetColor(clBtnFace);
    ACanvas->Brush()->SetStyle(TBrushStyle::bsSolid);
    ACanvas->FillRect(r);
  }
  ACanvas->DrawEdge(r, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  ACanvas->Font()->Assign(FFont.get());
  if (!FEnabled) ACanvas->Font()->SetColor(clGrayText);
  ACanvas->Brush()->SetStyle(TBrushStyle::bsClear);
  TRect t = BoundsRect();
  ACanvas->DrawText(FText, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ACanvas->Brush()->SetStyle(TBrushStyle::bsSolid);
}

// ---- rows ---------------------------------------------------------------------------------

TvqFilterRow::TvqFilterRow(TvqFilterView* AView, TvqFilterGroup* AParentGroup)
    : FContainer(AView->Container()), FParent(AParentGroup), FView(AView) {}

TvqFilterRow::~TvqFilterRow() = default;

// Makes an element without an owner component: the row owns it through FElements and frees it in
// BeforeDestruction. The typed pointers such as FButton only refer into that list. Elements are
// painted in the order in which they were made.
template <class T>
T* TvqFilterRow::MakeElement(TNotifyEvent AOnClick) {
  T* element = Create<T>(nullptr);
  element->SetContainer(FContainer);
  element->SetRow(this);
  element->OnClick = AOnClick;
  FElements.emplace_back(element);
  return element;
}

// The elements are made here and not in the constructor because CreateDisplayValuerLabel has to
// reach the derived class, which a call from the base constructor would not do. The view's actions
// must exist by now, since the click handlers are bound to them.
void TvqFilterRow::AfterConstruction() {
  TObject::AfterConstruction();
  if (FParent) FParent->InsertRow(this, -1);
  // The root is level 0 and a child is one deeper than its parent; the level later gives the row
  // its indent.
  SetLevel(FParent ? FParent->Level() + 1 : 0);
  TvqFilterActions* actions = FView->Actions();
  FButton = MakeElement<TvqFilterButton>(TNotifyEvent(actions, &TvqFilterActions::ButtonClick));
  FButton->SetHeight(23);
  FConditionLabel = MakeElement<TvqFilterLink>(TNotifyEvent(actions, &TvqFilterActions::OperatorClick));
  FConditionLabel->SetWidth(20);
  FItemNameLabel = MakeElement<TvqFilterLink>(TNotifyEvent(actions, &TvqFilterActions::ItemNameClick));
  FItemNameLabel->SetWidth(20);
  // A condition returns a value link here and other rows a plain label. The plain label comes
  // without a click handler, so ValueClick is bound afterwards for both.
  FDisplayTextLabel = CreateDisplayValuerLabel();
  FDisplayTextLabel->SetRow(this);
  FDisplayTextLabel->SetContainer(FContainer);
  FDisplayTextLabel->OnClick = TNotifyEvent(actions, &TvqFilterActions::ValueClick);
  FDisplayTextLabel->SetWidth(20);
}

void TvqFilterRow::BeforeDestruction() {
  // The row unlinks itself from its parent and from the view's list before anything is freed, so
  // neither keeps a pointer to it. ClearRows depends on this removal to come to an end.
  if (FParent) FParent->RemoveRow(this);
  FView->ForgetRow(this);
  // The elements go first: a value link detaches the editor while its row
  // is still whole.
  while (!FElements.empty()) FElements.pop_back();
  FButton = nullptr;
  FConditionLabel = nullptr;
  FItemNameLabel = nullptr;
  FDisplayTextLabel = nullptr;
  TObject::BeforeDestruction();
}

TvqFilterLabel* TvqFilterRow::CreateDisplayValuerLabel() {
  auto* label = MakeElement<TvqFilterLabel>(TNotifyEvent());
  label->Font()->SetColor(clBlack);
  return label;
}

void TvqFilterRow::GetHitTestInfo(TvqtFilterControlHitTestInfo& AInfo) {
  for (const auto& area : FHitAreas) {
    if (!area->Client().Contains(AInfo.Mouse)) continue;
    AInfo.Element = area->Element();
    AInfo.Row = this;
    AInfo.HitTest = area->HitTest();
    return;
  }
}

void TvqFilterRow::Paint(TCanvas* ACanvas) {
  for (const auto& element : FElements) element->Draw(ACanvas);
}

void TvqFilterRow::InitByCriteriaItem(TvqCustomFilterCriteriaItem* ANode) {
  FFilterItemOptions = ANode->Options();
  // The stored texts, not the ones derived from the condition: a derived
  // name would describe the condition as loaded, not as the user leaves it.
  FFilterName = ANode->StoredName();
  FFilterDesc = ANode->StoredDescription();
}

void TvqFilterRow::AddElement(TvqFilterElement* AElement) {
  TCanvas* canvas = FContainer->Canvas();
  // The text is measured with the font that Paint will use; any other font on the canvas would
  // give wrong widths and shift the elements that follow.
  canvas->Font()->Assign(AElement->Font());
  const String& text = AElement->Text();
  const Integer tw = canvas->TextWidth(text);
  // An empty text is measured as a blank, so that it still has the height of a line.
  const Integer th = canvas->TextHeight(text.empty() ? String(" ") : text);
  if (dynamic_cast<TvqFilterButton*>(AElement)) {
    AElement->SetWidth(tw + 8);
    AElement->SetHeight(th + 8);
  } else {
    AElement->SetWidth(tw + 5);
    AElement->SetHeight(std::max<Integer>(th, 15));
  }
  // An empty value would be just 5 pixels wide and hard to hit with the mouse, so the value of a
  // row that is no node gets at least 50.
  if (AElement == FDisplayTextLabel && !IsNode()) AElement->SetWidth(std::max<Integer>(AElement->Width(), 50));
  // FWidth is both the row's width so far and the place of the next element. A button with text 12
  // wide becomes 20 wide, and the next element starts 28 to the right of the button's left edge.
  AElement->SetLeft(FTopLeft.X + FWidth);
  const Integer rowHeight = FView->RowHeight();
  // Halves go to the even number: an element 20 high in a row of 25 has 2.5 above it and is set 2
  // down, one 18 high has 3.5 and is set 4 down. An element higher than the row starts at its top.
  AElement->SetTop(FTopLeft.Y + std::max<Integer>(0, RoundHalfEven((rowHeight - AElement->Height()) / 2.0)));
  FWidth += AElement->Width() + 8;
}

// The area takes the element's rectangle as it is now, so this has to follow AddElement; after a
// move the row must be rendered again.
void TvqFilterRow::AddHitArea(TvqFilterElement* AElement) {
  FHitAreas.emplace_back(Create<TvqFilterHitArea>(AElement->BoundsRect(), AElement, this));
}

void TvqFilterRow::ClearHitAreas() { FHitAreas.clear(); }

TRect TvqFilterRow::BoundsRect() const {
  // FWidth includes the 8-pixel gap behind the last element.
  return TRect{FTopLeft.X, FTopLeft.Y, FTopLeft.X + FWidth, FTopLeft.Y + FView->RowHeight()};
}

void TvqFilterRow::RenderControl() {
  // Width and hit areas start afresh, so rendering a row again replaces its layout instead of
  // adding to it. Derived rows call this first, which puts the button at the left.
  FWidth = 0;
  ClearHitAreas();
  FButton->SetText(FAction);
  AddElement(FButton);
  AddHitArea(FButton);
}

TvqFilterGroup::TvqFilterGroup(TvqFilterView* AView, TvqFilterGroup* AParentGroup)
    : TvqFilterRow(AView, AParentGroup) {}

TvqFilterGroup::~TvqFilterGroup() = default;

void TvqFilterGroup::AfterConstruction() {
  TvqFilterRow::AfterConstruction();
  FAction = "...";
  FConditionLabel->SetLinkColor(clRed);
  FConditionLabel->SetUnderLine(true);
  FConditionLabel->SetAutoSize(false);
  FDisplayTextLabel->SetAutoSize(false);
  FItemNameLabel->SetVisible(false);
  SetBoolOperatorKind(TvqFilterBoolOperatorKind::fboAnd);
}

void TvqFilterGroup::BeforeDestruction() {
  // The children go while this group is still whole, because each of them calls back into it to be
  // removed.
  ClearRows();
  TvqFilterRow::BeforeDestruction();
}

// Looks for a column to start from: the sibling just above is asked first, and the first child
// passes the question to its parent, which looks above itself in turn. The root ends the search
// with null.
TvqFilterControlColumn* TvqFilterGroup::GetTemplateColumn() {
  if (!FParent) return nullptr;
  const Integer i = FParent->IndexOf(this);
  if (i > 0) return FParent->ChildRows(i - 1)->GetTemplateColumn();
  return FParent->GetTemplateColumn();
}

void TvqFilterGroup::Paint(TCanvas* ACanvas) {
  TvqFilterRow::Paint(ACanvas);
  if (!CanExpand() || FChildRows.empty()) return;
  // The connecting lines run half an indent to the left of the children. With an indent of 20, a
  // child at x 25 gets a short line from 25 to 15 at the middle of its row, and the upright line
  // stands at x 15.
  const Integer half = FView->Indent() / 2;
  const Integer mid = FView->RowHeight() / 2;
  ACanvas->Pen()->SetColor(clBlack);
  ACanvas->Pen()->SetStyle(TPenStyle::psSolid);
  ACanvas->Pen()->SetWidth(1);
  Integer x = 0;
  for (TvqFilterRow* child : FChildRows) {
    // A child that has not been laid out has no valid position to draw to.
    if (child->Index() < 0) continue;  // not rendered
    const TPoint p = child->TopLeft();
    x = p.X - half;
    ACanvas->MoveTo(p.X, p.Y + mid);
    ACanvas->LineTo(x, p.Y + mid);
  }
  TvqFilterRow* first = FChildRows.front();
  TvqFilterRow* last = FChildRows.back();
  // The upright line needs the positions of both end rows. It starts at the top of the first child
  // and ends at the middle of the last one, where that child's short line meets it.
  if (first->Index() < 0 || last->Index() < 0) return;
  ACanvas->MoveTo(x, first->TopLeft().Y);
  ACanvas->LineTo(x, last->TopLeft().Y + mid);
}

void TvqFilterGroup::SetLevel(Integer ALevel) {
  TvqFilterRow::SetLevel(ALevel);
  FDisplayText = "<应用下列条件>";
}

void TvqFilterGroup::SetBoolOperatorKind(TvqFilterBoolOperatorKind AValue) {
  FBoolOperatorKind = AValue;
  const char* word = vqSFilterAndCaption;
  switch (AValue) {
    case TvqFilterBoolOperatorKind::fboAnd: word = vqSFilterAndCaption; break;
    case TvqFilterBoolOperatorKind::fboOr: word = vqSFilterOrCaption; break;
    case TvqFilterBoolOperatorKind::fboNotAnd: word = vqSFilterNotAndCaption; break;
    case TvqFilterBoolOperatorKind::fboNotOr: word = vqSFilterNotOrCaption; break;
  }
  FConditionText = vqSFilterString(word);
}

void TvqFilterGroup::InitByCriteriaItem(TvqCustomFilterCriteriaItem* ANode) {
  TvqFilterRow::InitByCriteriaItem(ANode);
  auto* group = dynamic_cast<TvqFilterCriteriaItemList*>(ANode);
  if (!group) return;
  SetBoolOperatorKind(group->BoolOperatorKind());
  if (!FFilterName.empty()) FDisplayText = FFilterName;
  for (Integer i = 0; i < group->Count(); ++i) {
    TvqCustomFilterCriteriaItem* member = group->Items(i);
    if (member->IsItemList()) {
      // The new row is not stored here: its AfterConstruction appends it to this group, which
      // frees it in ClearRows. The members therefore keep the order of the criteria.
      Create<TvqFilterGroup>(FView, this)->InitByCriteriaItem(member);
    } else {
      Create<TvqFilterCondition>(FView, this)->InitByCriteriaItem(member);
    }
  }
}

void TvqFilterGroup::RenderControl() {
  TvqFilterRow::RenderControl();
  // Without the right to modify, the operator link is hidden and gets neither space nor a hit
  // area, so the caption moves left and the operator cannot be clicked.
  const bool canModify = FFilterItemOptions.Contains(TvqFilterItemOption::fioCanModify);
  FConditionLabel->SetVisible(canModify);
  if (canModify) {
    FConditionLabel->SetText(FConditionText);
    AddElement(FConditionLabel);
    AddHitArea(FConditionLabel);
  }
  FDisplayTextLabel->Font()->SetColor(clBlack);
  FDisplayTextLabel->SetText(GetDisplayText());
  AddElement(FDisplayTextLabel);
}

Integer TvqFilterGroup::IndexOf(const TvqFilterRow* ARow) const {
  auto it = std::find(FChildRows.begin(), FChildRows.end(), ARow);
  return it == FChildRows.end() ? -1 : Integer(it - FChildRows.begin());
}

// An index that is negative or past the end appends. The row is not taken out of an earlier
// parent, so a row that is moved has to be removed there first, or both groups would list it.
void TvqFilterGroup::InsertRow(TvqFilterRow* ARow, Integer AIndex) {
  if (AIndex < 0 || AIndex > Integer(FChildRows.size())) AIndex = Integer(FChildRows.size());
  FChildRows.insert(FChildRows.begin() + AIndex, ARow);
  ARow->FParent = this;
}

// Unlinks the row without freeing it; a row that is not in the group is ignored.
void TvqFilterGroup::RemoveRow(TvqFilterRow* ARow) {
  auto it = std::find(FChildRows.begin(), FChildRows.end(), ARow);
  if (it != FChildRows.end()) FChildRows.erase(it);
}

// The loop ends because a row removes itself from this list while it is being freed. Going from
// the back means that no other entries have to move up.
void TvqFilterGroup::ClearRows() {
  while (!FChildRows.empty()) FChildRows.back()->Free();
}

TvqFilterCondition::TvqFilterCondition(TvqFilterView* AView, TvqFilterGroup* AParentGroup)
    : TvqFilterRow(AView, AParentGroup) {}

TvqFilterCondition::~TvqFilterCondition() = default;

void TvqFilterCondition::AfterConstruction() {
  TvqFilterRow::AfterConstruction();
  FAction = "...";
  FItemNameLabel->SetLinkColor(clGreen);
  FItemNameLabel->SetUnderLine(true);
  FItemNameLabel->SetAutoSize(false);
  FConditionLabel->SetLinkColor(TColor(0x000080));  // RGB 128, 0, 0
  FConditionLabel->SetUnderLine(true);
  FConditionLabel->SetAutoSize(false);
  FDisplayTextLabel->SetAutoSize(false);
  FConditionText = GetFilterControlOperatorText(FOperator);
}

TvqFilterLabel* TvqFilterCondition::CreateDisplayValuerLabel() {
  TvqFilterActions* actions = FView->Actions();
  auto* link = MakeElement<TvqFilterValueLink>(TNotifyEvent(actions, &TvqFilterActions::ValueClick));
  link->SetCondition(this);
  // Values(0) makes the first value if there is none yet. The link keeps this pointer, so the
  // first entry of FValues must stay the same object for the life of the row; code that shortens
  // the list therefore keeps one entry.
  link->SetValueInfo(Values(0));
  return link;
}

String TvqFilterCondition::GetDisplayText() {
  if (IsBlanksOperator(FOperator)) return String();
  // For a loaded range the first value carries the text of the whole condition, so it is shown
  // alone. Once edited, the parts have their own texts and are joined, such as "3;5;7".
  if (IsRangeOperator(FOperator) && !FLoadedValue) return JoinedValueTexts();
  return Values(0)->ValueText();
}

String TvqFilterCondition::EditText() {
  if (!IsRangeOperator(FOperator)) return Values(0)->ValueText();
  // A loaded range offers the display value stored in the criteria for editing, which can differ
  // from the text the row shows.
  return FLoadedValue ? FLoadedDisplayValue : JoinedValueTexts();
}

String TvqFilterCondition::JoinedValueTexts() {
  String shown = Values(0)->ValueText();
  for (size_t i = 1; i < FValues.size(); ++i) shown += ";" + FValues[i]->ValueText();
  return shown;
}

void TvqFilterCondition::Paint(TCanvas* ACanvas) { TvqFilterRow::Paint(ACanvas); }

// Asking for a value creates it and those before it, so the list grows on reading too. The vector
// holds pointers, so earlier results stay valid when it grows.
TvqValueInfo* TvqFilterCondition::Values(Integer AIndex) {
  if (AIndex < 0) throw Exception("索引号不能小于0");
  while (Integer(FValues.size()) <= AIndex) FValues.emplace_back(Create<TvqValueInfo>());
  return FValues[size_t(AIndex)].get();
}

void TvqFilterCondition::ResetValue() {
  TvqValueInfo* v = Values(0);
  v->SetValueText(String());
  // A like condition without text gets the pattern "%", which matches any text; other operators
  // get null. The current operator decides, so SetOperator has to assign the new one before
  // calling this.
  v->SetValue(IsLikeOperator(FOperator) ? Variant(String("%")) : Variant::Null());
  FValues.resize(1);
  FLoadedValue = false;
}

void TvqFilterCondition::SetColumn(TvqFilterControlColumn* AValue) {
  FColumn = AValue;
  FItemName = AValue ? AValue->GetUserFieldName() : String();
  FSurportOperators = GetSupportedFilterOperators(AValue);
  // Operators beyond the list (loaded between, in-list and date windows)
  // are kept: they are never offered, so "not offered" says nothing.
  if (FOperator <= TvqFilterControlOperator::fcoNonBlanks && !FSurportOperators.Contains(FOperator))
    SetOperator(TvqFilterControlOperator::fcoEqual);
}

void TvqFilterCondition::SetOperator(TvqFilterControlOperator AValue) {
  if (AValue == FOperator) return;
  TvqValueInfo* v = Values(0);
  const bool wasLike = IsLikeOperator(FOperator);
  const bool isLike = IsLikeOperator(AValue);
  bool reset = false;
  if (wasLike && !isLike) {
    // Leaving like drops the pattern: %ab% with the text "ab" becomes the plain value "ab".
    v->SetValue(Variant(v->ValueText()));
  } else if (wasLike && isLike) {
    v->SetValue(Variant(ConvertLikeFilterText(v->ValueText())));
  } else if (isLike) {
    // Entering like builds a pattern from the shown text. A null has no text to build from, so it
    // is marked for a reset, which waits until the new operator is in place.
    if (!v->Value().IsNull()) v->SetValue(Variant(ConvertLikeFilterText(v->ValueText())));
    else reset = true;
  }
  FOperator = AValue;
  FConditionText = GetFilterControlOperatorText(AValue);
  FOperatorKind = OperatorMap(AValue);
  if (reset || IsBlanksOperator(AValue)) ResetValue();
  // From here on the row's own values count, not what was loaded from the criteria.
  FLoadedValue = false;
}

void TvqFilterCondition::InitByCriteriaItem(TvqCustomFilterCriteriaItem* ANode) {
  TvqFilterRow::InitByCriteriaItem(ANode);
  auto* item = dynamic_cast<TvqFilterCriteriaItem*>(ANode);
  if (!item) return;
  const TvqFilterOperatorKind kind = item->OperatorKind();
  // Equal and not equal on a null are stored like any other comparison; here they become blanks
  // and non-blanks again, so that the row shows no value to edit.
  TvqFilterControlOperator op = OperatorKindMap(kind);
  if ((kind == TvqFilterOperatorKind::foEqual || kind == TvqFilterOperatorKind::foNotEqual) &&
      VarIsSoftNull(item->Value()))
    op = ExtOperatorKindMap(kind == TvqFilterOperatorKind::foEqual);
  // The operator is taken as read: SetOperator would convert the value.
  FOperator = op;
  FOperatorKind = OperatorMap(op);
  FConditionText = GetFilterControlOperatorText(op);
  TvqValueInfo* v = Values(0);
  v->SetValue(item->Value());
  String text = item->GetDisplayValue();
  // When the display text is the pattern itself, the outer percent signs are taken off for
  // showing: %ab% is shown as "ab". One sign is removed from each end, and the value keeps the
  // full pattern.
  if (IsLikeOperator(op) && VarToStr(item->Value()) == text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '%') text.erase(0, 1);
    if (!text.empty() && text.back() == '%') text.pop_back();
  }
  v->SetValueText(text);
  // A range arrives as one value, so it is marked as loaded, and until it is edited WriteCondition
  // returns it unchanged instead of building it from parts.
  FLoadedValue = IsRangeOperator(op);
  FLoadedDisplayValue = item->DisplayValue();
  auto* field = dynamic_cast<TvqCustomDataField*>(item->ItemLink());
  const bool loaded = FLoadedValue;
  // Comes after value and text are set, because a column that does not support the operator makes
  // SetColumn switch to equal, and that conversion reads them: %12% on a numeric column becomes
  // equal to "12". A field that leads to no filter column leaves null, and WriteCondition then
  // skips the row.
  SetColumn(field ? dynamic_cast<TvqFilterControlColumn*>(field->Item()) : nullptr);
  // Switching the operator inside SetColumn clears the mark, so it is set again only if the
  // operator is still the loaded one.
  FLoadedValue = loaded && FOperator == op;
}

void TvqFilterCondition::RenderControl() {
  TvqFilterRow::RenderControl();
  FItemNameLabel->SetText(FItemName);
  AddElement(FItemNameLabel);
  FConditionLabel->SetText(FConditionText);
  AddElement(FConditionLabel);
  FDisplayTextLabel->Font()->SetColor(clBlue);
  FDisplayTextLabel->SetText(GetDisplayText());
  AddElement(FDisplayTextLabel);
  AddHitArea(FConditionLabel);
  AddHitArea(FDisplayTextLabel);
  AddHitArea(FItemNameLabel);
}

namespace {

// One typed text as a value by the column's filter field type; false when
// the text does not parse (nothing is to change).
bool ParseValueText(TvqFilterControlColumn* AColumn, TvqFilterControlOperator AOperator, const String& AText,
                    String& AValueText, Variant& AValue) {
  // A row without a column has no type to read by and ends in the exception below.
  const TgaFilterFieldType type = AColumn ? AColumn->GetFilterFieldType() : TgaFilterFieldType::fdDefault;
  switch (type) {
    case TgaFilterFieldType::fdText:
      AValueText = AText;
      AValue = IsLikeOperator(AOperator) ? Variant(ConvertLikeFilterText(AText)) : Variant(AText);
      return true;
    case TgaFilterFieldType::fdNumeric: {
      // Clearing a number is valid input and gives null; text that is not a number is refused and
      // leaves the outputs alone.
      if (AText.empty()) {
        AValueText.clear();
        AValue = Variant::Null();
        return true;
      }
      double number = 0;
      if (!TryStrToFloat(AText, number)) return false;
      String format = AColumn->GetDisplayFormat();
      if (format.empty()) format = ".##########";
      AValueText = FormatFloat(format, number);
      // The value the grid compares with: the number rounded to what the
      // format shows, as the grid rounds its own values for filtering.
      AValue = Variant(RoundToDisplayFormat(number, format));
      return true;
    }
    case TgaFilterFieldType::fdDatetime: {
      TDateTime date = 0;
      // An empty text is no date and is refused, unlike with numbers. An accepted date is shown
      // again as year, month and day, whatever form it was typed in.
      if (!TryStrToDate(AText, date)) return false;
      const String sep(1, DateSeparator);
      AValueText = FormatDateTime("yyyy" + sep + "mm" + sep + "dd", date);
      AValue = Variant::FromDate(date);
      return true;
    }
    case TgaFilterFieldType::fdDefault:
      break;
  }
  throw Exception("程序内部错误：不支持的过滤类型！");
}

}  // namespace

bool TvqFilterCondition::ApplyValueText(TvqValueInfo* AValueInfo, const String& AText) {
  const String text = AText.substr(0, GBKCutLength(AText, size_t(CMaxConditionTextLength)));
  const bool list = AValueInfo == Values(0) && IsRangeOperator(FOperator);
  // Unchanged text counts as no change, so opening and closing the editor keeps a loaded range as
  // it was. False is also the answer for text that does not parse.
  if (text == (list ? EditText() : AValueInfo->ValueText())) return false;
  if (list) {
    // Several values in one text, parted by ";": each is read by the
    // column's rules; a between needs exactly two.
    std::vector<String> parts = SplitValues(text);
    if (IsBetweenOperator(FOperator) && parts.size() != 2) return false;
    // All parts are parsed before any is stored. With "1;x;3" on a numeric column the second part
    // fails and the row keeps its old values entirely.
    std::vector<std::pair<String, Variant>> parsed;
    for (const String& part : parts) {
      String t;
      Variant v;
      if (!ParseValueText(FColumn, FOperator, part, t, v)) return false;
      parsed.emplace_back(t, v);
    }
    // Surplus values go, but the first object stays because the value link points to it. The loop
    // then refills it and adds the others: "3; 5;7" ends as three values.
    FValues.resize(1);
    for (size_t i = 0; i < parsed.size(); ++i) {
      Values(Integer(i))->SetValueText(parsed[i].first);
      Values(Integer(i))->SetValue(parsed[i].second);
    }
    FLoadedValue = false;
    return true;
  }
  String valueText;
  Variant value;
  if (!ParseValueText(FColumn, FOperator, text, valueText, value)) return false;
  AValueInfo->SetValueText(valueText);
  AValueInfo->SetValue(value);
  FLoadedValue = false;
  return true;
}

// ---- the view -----------------------------------------------------------------------------

TvqFilterView::TvqFilterView(TvqFilterViewControl* AContainer) : FContainer(AContainer) {}

TvqFilterView::~TvqFilterView() = default;

void TvqFilterView::AfterConstruction() {
  TObject::AfterConstruction();
  // The actions are made before any row, as rows bind their click handlers to them when they are
  // created.
  FActions.reset(Create<TvqFilterActions>(this));
  FEditor.reset(Create<TvqFilterEditor>(this));
}

void TvqFilterView::BeforeDestruction() {
  FDestroying = true;
  if (FEditor) FEditor->Close();
  // FRows only refers to rows; the tree under the root owns them. The tree goes before editor and
  // actions, because value links detach from the editor as they are freed and elements hold
  // handlers bound to the actions.
  FRows.clear();
  FRootGroup.reset();
  FEditor.reset();
  FActions.reset();
  if (FPopupWindow) {
    TvqPopWindow* w = FPopupWindow;
    // The pointer is cleared before the window is freed, so nothing called meanwhile can reach it
    // through the view.
    FPopupWindow = nullptr;
    w->Free();
  }
  TObject::BeforeDestruction();
}

TvqPopWindow* TvqFilterView::PopupWindow() {
  if (!FPopupWindow) {
    // Made on first use and without an owner, so the view frees it in BeforeDestruction.
    FPopupWindow = Create<TvqPopWindow>(nullptr);
  }
  return FPopupWindow;
}

TvqGridFilterCriteria* TvqFilterView::Criteria() const { return FContainer->Criteria(); }

void TvqFilterView::ForgetRow(TvqFilterRow* ARow) {
  auto it = std::find(FRows.begin(), FRows.end(), ARow);
  if (it != FRows.end()) FRows.erase(it);
}

void TvqFilterView::BuildFromCriteria() {
  FRows.clear();
  // The old tree is freed before the new one is made. Rows still point into the old tree, which is
  // why the list is emptied first.
  FRootGroup.reset();
  FRootGroup.reset(Create<TvqFilterGroup>(this, nullptr));
  // Replaces the "..." that groups get on their button by default.
  FRootGroup->FAction = "过滤条件";
  FRootGroup->InitByCriteriaItem(Criteria()->Root());
  FContainer->SetWidth(400);
  Render();
}

void TvqFilterView::BuildFromRows() {
  if (FEditor) FEditor->Close();
  if (FPopupWindow && FPopupWindow->Visible()) FPopupWindow->ClosePopup();
  if (!FRootGroup) return;
  TvqGridFilterCriteria* criteria = Criteria();
  criteria->BeginUpdate();
  // Ends the update even if writing a row throws, so the criteria are not left locked. The whole
  // tree is written anew, and without a root the criteria are not touched.
  auto unlock = Finally([criteria] { criteria->EndUpdate(); });
  criteria->Clear();
  WriteGroup(FRootGroup.get(), criteria->Root());
}

void TvqFilterView::WriteGroup(TvqFilterGroup* ARow, TvqFilterCriteriaItemList* ANode) {
  ANode->SetBoolOperatorKind(ARow->BoolOperatorKind());
  ANode->SetOptions(ARow->FilterItemOptions());
  ANode->SetName(ARow->FilterName());
  ANode->SetDescription(ARow->FilterDesc());
  for (Integer i = 0; i < ARow->ChildCount(); ++i) {
    TvqFilterRow* child = ARow->ChildRows(i);
    if (auto* group = dynamic_cast<TvqFilterGroup*>(child)) {
      // The fboAnd is a placeholder: the nested call sets the group's own operator before it adds
      // any members.
      WriteGroup(group, ANode->AddItemList(TvqFilterBoolOperatorKind::fboAnd));
    } else if (auto* condition = dynamic_cast<TvqFilterCondition*>(child)) {
      WriteCondition(condition, ANode);
    }
  }
}

void TvqFilterView::WriteCondition(TvqFilterCondition* ARow, TvqFilterCriteriaItemList* ANode) {
  using O = TvqFilterControlOperator;
  TvqFilterControlColumn* column = ARow->Column();
  if (!column) return;  // a condition on a field the grid no longer has
  TvqValueInfo* v0 = ARow->Values(0);
  TvqFilterOperatorKind kind = ARow->OperatorKind();
  Variant value = v0->Value();
  String display = CriteriaDisplayText(v0);
  const O op = ARow->Operator();
  // Tested first, since a loaded range still has its whole array in the first value. The branches
  // below would take that array for a single part.
  if (ARow->KeepsLoadedValue()) {
    display = ARow->LoadedDisplayValue();
  } else if (op == O::fcoLike || op == O::fcoNotLike) {
    value = Variant(VarToStr(value));
  } else if (op == O::fcoBlanks || op == O::fcoNonBlanks) {
    // Stored as a comparison with the null that ResetValue left, the form that InitByCriteriaItem
    // turns back into blanks.
    kind = op == O::fcoBlanks ? TvqFilterOperatorKind::foEqual : TvqFilterOperatorKind::foNotEqual;
    display = NullText();
  } else if (op == O::fcoBetween || op == O::fcoNotBetween) {
    TvqValueInfo* a = ARow->Values(0);
    TvqValueInfo* b = ARow->Values(1);
    // The criteria get the lower bound first: "9;3" is written as 3 and 9 with the text "3;9".
    // Only the local pointers are swapped, so the row keeps the order that was typed.
    if (VarCompare(a->Value(), b->Value()) > 0) std::swap(a, b);
    value = Variant::ArrayOf({a->Value(), b->Value()});
    display = CriteriaDisplayText(a) + ";" + CriteriaDisplayText(b);
  } else if (op == O::fcoInList || op == O::fcoNotInList) {
    const Integer n = ARow->ValueCount();
    // The bounds run from 0 to n - 1; n is at least 1, as the first value was fetched above.
    // Values and display text are filled in the same order.
    value = Variant::CreateArray(0, n - 1, varVariant);
    display.clear();
    for (Integer i = 0; i < n; ++i) {
      value.ArrayPut(i, ARow->Values(i)->Value());
      display += (i ? ";" : "") + CriteriaDisplayText(ARow->Values(i));
    }
  }
  TvqFilterCriteriaItem* item =
      Criteria()->AddItem(ANode, column->DataField(), kind, value, display);
  item->SetOptions(ARow->FilterItemOptions());
  item->SetName(ARow->FilterName());
  item->SetDescription(ARow->FilterDesc());
}

// Lays out a row and then its children, depth first, so the list ends in the order seen from top
// to bottom. The index is the list's size before the row is added.
void TvqFilterView::AddRenderedRow(TvqFilterRow* ARow) {
  ARow->SetIndex(Integer(FRows.size()));
  FRows.push_back(ARow);
  // The position has to be set before RenderControl, which places the elements from it. Level 2 at
  // index 3 gives (45, 80).
  ARow->SetTopLeft(TPoint{FIndent * ARow->Level() + FLeftPadding, FRowHeight * ARow->Index() + FTopPadding});
  ARow->RenderControl();
  FWidth = std::max(FWidth, ARow->TopLeft().X + ARow->Width());
  auto* group = dynamic_cast<TvqFilterGroup*>(ARow);
  if (!group) return;
  for (Integer i = 0; i < group->ChildCount(); ++i) {
    TvqFilterRow* child = group->ChildRows(i);
    if (group->CanExpand()) AddRenderedRow(child);
    else HideRow(child);
  }
}

void TvqFilterView::HideRow(TvqFilterRow* ARow) {
  // A row of a collapsed group: no index, no hit areas.
  ARow->SetIndex(-1);
  // Hit areas from an earlier rendering would otherwise remain at places that other rows now use.
  ARow->ClearHitAreas();
  if (auto* group = dynamic_cast<TvqFilterGroup*>(ARow))
    for (Integer i = 0; i < group->ChildCount(); ++i) HideRow(group->ChildRows(i));
}

// Needed after any change to rows, texts or expansion, since positions and hit areas are fixed
// here. It recalculates the whole list and the size of the control.
void TvqFilterView::Render() {
  FRows.clear();
  FWidth = 0;
  if (FRootGroup) AddRenderedRow(FRootGroup.get());
  // Three rows give a height of 95: they end at 80, which leaves 15 below them. The width is the
  // right edge of the widest row with its gap.
  FContainer->SetBounds(FContainer->Left(), FContainer->Top(), FWidth, RowCount() * FRowHeight + 20);
  FContainer->Invalidate();
}

void TvqFilterView::Paint(TCanvas* ACanvas) {
  for (TvqFilterRow* row : FRows) row->Paint(ACanvas);
}

void TvqFilterView::GetHitTestInfo(TvqtFilterControlHitTestInfo& AInfo) {
  for (TvqFilterRow* row : FRows) {
    // A row fills the record only on a hit, and a set element ends the search. The caller must
    // therefore pass a record whose Element is null, or the search stops at the first row.
    row->GetHitTestInfo(AInfo);
    if (AInfo.Element) return;
  }
}

void TvqFilterView::ScrollViewRow(TvqFilterRow* ARow) {
  if (ARow && OnScrollViewRow) OnScrollViewRow(this, ARow);
}
