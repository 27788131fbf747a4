/*
 * Draws a chart of series onto a canvas: the control's own in Paint, the printer's in Print.
 * SetParentChart links a series to a chart and keeps FSeries and FParentChart in step, and changes
 * to a series reach its chart through Repaint. Draw works out the whole layout anew on each call:
 * background, legend, then the plot, whose rectangle it leaves in FPlot. A pie takes the plot for
 * itself; otherwise axis and walls come first, then the series in list order, then the marks.
 */
#include "platform/ui/Chart.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/rtl/Numbers.h"
#include "platform/ui/Printers.h"

// ---- marks ----------------------------------------------------------------------------------

void TSeriesMarks::SetVisible(bool v) {
  if (FVisible == v) return;
  FVisible = v;
  Changed();
}

void TSeriesMarks::SetStyle(TSeriesMarksStyle v) {
  if (FStyle == v) return;
  FStyle = v;
  Changed();
}

// For the marks of a series this ends in MarksChanged, which the series' constructor hooks up, and
// so repaints the chart.
void TSeriesMarks::Changed() {
  if (OnChange) OnChange(this);
}

// ---- series ---------------------------------------------------------------------------------

TChartSeries::TChartSeries(TComponent* owner) : TComponent(owner), FMarks(MakeOwned<TSeriesMarks>()) {
  FMarks->OnChange = TNotifyEvent(this, &TChartSeries::MarksChanged);
}

TChartSeries::~TChartSeries() = default;

// Leaves the chart first, so that FSeries does not keep a pointer to a series being destroyed.
void TChartSeries::BeforeDestruction() {
  SetParentChart(nullptr);
  TComponent::BeforeDestruction();
}

// The old chart is told after the series has left its list, the new one after it has joined, so
// both see their final FSeries.
void TChartSeries::SetParentChart(TChart* v) {
  if (FParentChart == v) return;
  if (FParentChart) {
    auto& list = FParentChart->FSeries;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    FParentChart->SeriesChanged();
  }
  FParentChart = v;
  if (v) {
    v->FSeries.push_back(this);
    v->SeriesChanged();
  }
}

Integer TChartSeries::Add(Extended AValue, const String& ALabel, TColor AColor) {
  FPoints.push_back(TPoint3{AValue, ALabel, AColor});
  Repaint();
  return Count() - 1;
}

void TChartSeries::Clear() {
  FPoints.clear();
  Repaint();
}

// Without a colour of its own a series takes the palette entry of its place in the chart, so its
// colour may change when an earlier series is removed. Outside a chart it takes entry 0.
TColor TChartSeries::SeriesColor() const {
  if (FColor != clTeeColor) return FColor;
  Integer index = 0;
  if (FParentChart) {
    const auto& list = FParentChart->FSeries;
    index = Integer(std::find(list.begin(), list.end(), this) - list.begin());
  }
  return TChart::PaletteColor(index);
}

void TChartSeries::SetSeriesColor(TColor v) {
  FColor = v;
  Repaint();
}

// The point's own colour wins; failing that, pie slices differ by point index while the points of
// other kinds share the series colour.
TColor TChartSeries::ValueColor(Integer i) const {
  const TColor own = FPoints.at(size_t(i)).Color;
  if (own != clTeeColor) return own;
  return Kind() == TKind::Pie ? TChart::PaletteColor(i) : SeriesColor();
}

void TChartSeries::SetTitle(const String& v) {
  FTitle = v;
  Repaint();
}

void TChartSeries::SetValueFormat(const String& v) {
  FValueFormat = v;
  Repaint();
}

// An empty label falls back to the value in both label styles, so a mark is not left blank for
// want of a label. With label "A" and value text "5", smsLabelValue gives "A 5".
String TChartSeries::MarkText(Integer i) const {
  const String value = FormatFloat(FValueFormat, YValue(i));
  const String& label = XLabel(i);
  switch (FMarks->Style()) {
    case TSeriesMarksStyle::smsValue: return value;
    case TSeriesMarksStyle::smsLabel: return label.empty() ? value : label;
    case TSeriesMarksStyle::smsLabelValue: return label.empty() ? value : label + " " + value;
  }
  return value;
}

void TChartSeries::MarksChanged(TObject*) { Repaint(); }

void TChartSeries::Repaint() {
  if (FParentChart) FParentChart->SeriesChanged();
}

// ---- the chart ------------------------------------------------------------------------------

TChart::TChart(TComponent* owner) : TCustomControl(owner) {
  FWidth = 400;
  FHeight = 250;
  SetColor(clBtnFace);
}

TChart::~TChart() = default;

void TChart::BeforeDestruction() {
  RemoveAllSeries();
  TCustomControl::BeforeDestruction();
}

// A series that belongs to another chart, or nullptr, is ignored.
void TChart::RemoveSeries(TChartSeries* ASeries) {
  if (ASeries && ASeries->FParentChart == this) ASeries->SetParentChart(nullptr);
}

// SetParentChart erases the series from FSeries, which ends the loop. The series are only unlinked
// here, not freed.
void TChart::RemoveAllSeries() {
  while (!FSeries.empty()) FSeries.back()->SetParentChart(nullptr);
}

void TChart::SetView3D(bool v) {
  if (FView3D == v) return;
  FView3D = v;
  Invalidate();
}

void TChart::SetView3DWalls(bool v) {
  if (FView3DWalls == v) return;
  FView3DWalls = v;
  Invalidate();
}

// A percentage of the chart's height; the limit of 90 keeps part of the height for the plot.
void TChart::SetMarginTop(Integer v) {
  FMarginTop = std::clamp(v, 0, 90);
  Invalidate();
}

TColor TChart::PaletteColor(Integer AIndex) {
  static constexpr TColor palette[] = {clRed,    clGreen, clYellow, clBlue,   clFuchsia, clTeal,  clNavy,
                                       clMaroon, clLime,  clOlive,  clPurple, clAqua,    clGray,  clSilver};
  constexpr Integer n = Integer(std::size(palette));
  // Wraps in both directions: with 14 entries, index 14 gives entry 0 and index -1 gives entry 13.
  return palette[((AIndex % n) + n) % n];
}

void TChart::Paint() { Draw(Canvas(), ClientRect()); }

namespace {

constexpr TColor MarkBack = 0x80FFFF;  // light yellow

// A colour darker by the factor (0..1) per channel.
TColor Shade(TColor c, double f) {
  // Scales one 8-bit channel and puts it back in its place: 0xFF at factor 0.6 becomes 0x99.
  auto ch = [&](int shift) { return Integer(std::lround(((c >> shift) & 0xFF) * f)) << shift; };
  return ch(0) | ch(8) | ch(16);
}

// The interior of a polygon, row by row.
void FillPolygon(TCanvas* c, const std::vector<TPoint>& pts, TColor color) {
  if (pts.size() < 3) return;
  Integer top = pts[0].Y, bottom = pts[0].Y;
  for (const TPoint& p : pts) {
    top = std::min(top, p.Y);
    bottom = std::max(bottom, p.Y);
  }
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  c->Brush()->SetColor(color);
  std::vector<double> xs;
  for (Integer y = top; y < bottom; ++y) {
    // Sampling at the pixel centre means no vertex, having whole coordinates, ever lies exactly on
    // the scan line, so each row crosses the closed outline an even number of times.
    const double yc = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      const TPoint& a = pts[i];
      const TPoint& b = pts[(i + 1) % pts.size()];
      // Skips edges that do not cross this row. Horizontal edges are among them, so the division
      // below never has a zero divisor.
      if ((a.Y <= yc) == (b.Y <= yc)) continue;
      xs.push_back(a.X + (yc - a.Y) * double(b.X - a.X) / double(b.Y - a.Y));
    }
    std::sort(xs.begin(), xs.end());
    // Sorted crossings pair up as entry and exit. For the triangle (0,0), (10,0), (0,10), row 4
    // crosses at 0 and 5.5 and fills the pixels from 0 up to, not including, 6.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      const Integer x0 = Integer(std::lround(xs[i])), x1 = Integer(std::lround(xs[i + 1]));
      if (x1 > x0) c->FillRect(TRect{x0, y, x1, y + 1});
    }
  }
}

void Outline(TCanvas* c, const std::vector<TPoint>& pts, TColor color) {
  c->Pen()->SetColor(color);
  c->Pen()->SetWidth(1);
  std::vector<TPoint> closed = pts;
  closed.push_back(pts.front());
  c->Polyline(closed);
}

// A mark box centred on x with its bottom at y (its top at y when below).
void DrawMark(TCanvas* c, Integer x, Integer y, const String& text, bool below = false) {
  const TSize sz = c->TextExtent(text);
  const Integer w = sz.cx + 6, h = sz.cy + 4;
  const Integer top = below ? y : y - h;
  c->Pen()->SetColor(clBlack);
  c->Pen()->SetWidth(1);
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  c->Brush()->SetColor(MarkBack);
  // The right edge is written as x - w / 2 + w rather than x + w / 2, so that an odd width does
  // not lose a pixel.
  c->Rectangle(TRect{x - w / 2, top, x - w / 2 + w, top + h});
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  c->Font()->SetColor(clBlack);
  c->TextOut(x - w / 2 + 3, top + 2, text);
}

// A round step of the value axis: 1, 2 or 5 times a power of ten.
Extended NiceStep(Extended span) {
  // Aims at about five steps and rounds up to the next round number. A span of 150 gives raw 30
  // and mag 10, so the step is 50. The span must be above zero, because of the logarithm; Draw
  // sees to that.
  const Extended raw = span / 5;
  const Extended mag = std::pow(10.0L, std::floor(std::log10(raw)));
  for (Extended m : {1.0L, 2.0L, 5.0L, 10.0L})
    if (m * mag >= raw) return m * mag;
  return 10 * mag;
}

}  // namespace

void TChart::Draw(TCanvas* c, const TRect& r) const {
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  c->Pen()->SetStyle(TPenStyle::psSolid);
  c->Font()->SetColor(clBlack);

  // The first pie series decides the whole picture: the legend lists its slices, and no other
  // series is drawn.
  const TChartSeries* pie = nullptr;
  for (const TChartSeries* s : FSeries)
    if (s->Kind() == TChartSeries::TKind::Pie) {
      pie = s;
      break;
    }
  const Integer textH = c->TextHeight("0");

  // The legend: slices of the pie, else the series' titles.
  struct TEntry {
    String Text;
    TColor Color;
  };
  std::vector<TEntry> legend;
  if (pie) {
    for (Integer i = 0; i < pie->Count(); ++i) legend.push_back({pie->XLabel(i), pie->ValueColor(i)});
  } else {
    for (const TChartSeries* s : FSeries) legend.push_back({s->Title(), s->SeriesColor()});
  }
  Integer right = r.Right - 10;
  if (!legend.empty()) {
    Integer w = 0;
    for (const TEntry& e : legend) w = std::max(w, c->TextWidth(e.Text));
    // The 30 extra pixels hold the colour box and its gaps: the box spans 6 to 18, the text starts
    // at 24, and 6 remain at the right.
    const Integer lw = w + 30, lh = Integer(legend.size()) * (textH + 4) + 6;
    const Integer left = r.Right - 10 - lw, top = r.Top + std::max<Integer>(10, (r.Height() - lh) / 2);
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
    c->Brush()->SetColor(clWhite);
    c->Rectangle(TRect{left, top, left + lw, top + lh});
    for (size_t i = 0; i < legend.size(); ++i) {
      const Integer y = top + 4 + Integer(i) * (textH + 4);
      c->Brush()->SetStyle(TBrushStyle::bsSolid);
      c->Brush()->SetColor(legend[i].Color);
      c->Rectangle(TRect{left + 6, y + 2, left + 18, y + textH - 1});
      c->Brush()->SetStyle(TBrushStyle::bsClear);
      c->TextOut(left + 24, y, legend[i].Text);
    }
    // The plot ends 10 pixels left of the legend box.
    right = left - 10;
  }
  // With a height of 250 and a margin of 4 percent, the plot starts 10 + 10 = 20 pixels below the
  // top.
  const Integer top = r.Top + r.Height() * FMarginTop / 100 + 10;

  if (pie) {
    FPlot = TRect{r.Left + 10, top, right, r.Bottom - 10};
    Extended total = 0;
    // Negative values count as zero, here and in the slice angles, so they take no part of the
    // disc.
    for (Integer i = 0; i < pie->Count(); ++i) total += std::max<Extended>(0, pie->YValue(i));
    const Integer cx = (FPlot.Left + FPlot.Right) / 2;
    const Integer thick = FView3D ? 14 : 0;
    const Integer cy = (FPlot.Top + FPlot.Bottom - thick) / 2;
    // Leaves room around the disc for the marks. For a 300 x 200 plot with a rim of 14 and a text
    // height of 13, this is 186 / 2 - 13 - 14 = 66, and ry in 3D is 44.
    const Integer rx = std::max<Integer>(10, std::min(FPlot.Width(), FPlot.Height() - thick) / 2 - textH - 14);
    const Integer ry = FView3D ? rx * 2 / 3 : rx;
    // The slice under an angle, clockwise from the top.
    std::vector<double> ends;
    double acc = 0;
    for (Integer i = 0; i < pie->Count(); ++i) {
      // Running sums turned into end angles: values 1, 1 and 2 end at a quarter, a half and the
      // full circle.
      acc += total > 0 ? double(std::max<Extended>(0, pie->YValue(i)) / total) : 0;
      ends.push_back(acc * 2 * std::numbers::pi);
    }
    auto sliceAt = [&](double dx, double dy) -> Integer {
      // Swapping the arguments and negating dy puts angle 0 at the top and lets it grow clockwise,
      // as y runs downwards. Callers divide by rx and ry first, so the flattened disc is measured
      // as a circle.
      double a = std::atan2(dx, -dy);
      if (a < 0) a += 2 * std::numbers::pi;
      for (size_t i = 0; i < ends.size(); ++i)
        if (a < ends[i]) return Integer(i);
      // Rounding may leave the last end just short of the full circle; the last slice takes that
      // remainder.
      return ends.empty() ? -1 : Integer(ends.size()) - 1;
    };
    // With no positive value, or no points at all, only an empty frame is drawn. Returning here
    // also ensures that sliceAt has a slice to find in the loops below.
    if (total <= 0) {
      c->Pen()->SetColor(clBlack);
      c->Brush()->SetStyle(TBrushStyle::bsClear);
      c->Rectangle(TRect{cx - rx, cy - ry, cx + rx, cy + ry});
      return;
    }
    c->Brush()->SetStyle(TBrushStyle::bsSolid);
    // The rim of the disc first, then the face over it.
    for (Integer x = cx - rx; thick > 0 && x < cx + rx; ++x) {
      // Each column of the rim starts at the lower edge of the ellipse and runs down by thick, in
      // a darker shade of the slice it touches.
      const double dx = x + 0.5 - cx;
      const double h = ry * std::sqrt(std::max(0.0, 1 - dx * dx / (double(rx) * rx)));
      const Integer slice = sliceAt(dx / rx, h / ry);
      c->Brush()->SetColor(Shade(pie->ValueColor(slice), 0.6));
      c->FillRect(TRect{x, cy + Integer(h), x + 1, cy + Integer(h) + thick});
    }
    for (Integer y = cy - ry; y < cy + ry; ++y) {
      const double dy = y + 0.5 - cy;
      const double hx = rx * std::sqrt(std::max(0.0, 1 - dy * dy / (double(ry) * ry)));
      const Integer x0 = cx - Integer(std::lround(hx)), x1 = cx + Integer(std::lround(hx));
      // Neighbouring pixels of one slice are gathered into a single FillRect. The value -2 marks
      // that no run has begun; the -3 produced at x1 matches no slice and so flushes the last run.
      Integer runStart = x0, runSlice = -2;
      for (Integer x = x0; x <= x1; ++x) {
        const Integer s = x < x1 ? sliceAt((x + 0.5 - cx) / rx, dy / ry) : -3;
        if (s == runSlice) continue;
        if (runSlice >= 0 && x > runStart) {
          c->Brush()->SetColor(pie->ValueColor(runSlice));
          c->FillRect(TRect{runStart, y, x, y + 1});
        }
        runStart = x;
        runSlice = s;
      }
    }
    if (pie->Marks()->Visible()) {
      double from = 0;
      for (Integer i = 0; i < pie->Count(); ++i) {
        // The mark sits at the middle angle of its slice, 8 pixels outside the edge.
        const double mid = (from + ends[size_t(i)]) / 2;
        from = ends[size_t(i)];
        if (pie->YValue(i) <= 0) continue;
        const Integer mx = cx + Integer(std::lround(std::sin(mid) * (rx + 8)));
        const Integer my = cy - Integer(std::lround(std::cos(mid) * (ry + 8)));
        // In the lower half the box hangs below its point and moves down by the rim's thickness,
        // so that it does not cover the rim.
        const bool below = std::cos(mid) < 0;
        DrawMark(c, mx, below ? my + thick : my, pie->MarkText(i), below);
      }
    }
    return;
  }

  // The value axis over every series.
  Extended lo = 0, hi = 0;
  Integer slots = 0;
  bool any = false;
  for (const TChartSeries* s : FSeries) {
    slots = std::max(slots, s->Count());
    for (Integer i = 0; i < s->Count(); ++i) {
      lo = std::min(lo, s->YValue(i));
      hi = std::max(hi, s->YValue(i));
      any = true;
    }
  }
  // Keeps the span above zero for NiceStep and yOf: with no points, or only zeros, the axis covers
  // 0 to 1.
  if (!any || hi == lo) hi = lo + 1;
  const Extended step = NiceStep(hi - lo);
  // Widens the axis to whole steps: values from -30 to 120 give a step of 50 and an axis from -50
  // to 150.
  const Extended axisLo = std::floor(lo / step) * step, axisHi = std::ceil(hi / step) * step;
  const String tickFormat = FSeries.empty() ? String("#,##0.###") : FSeries.front()->ValueFormat();
  Integer tickW = 0;
  // The half step of slack keeps the last tick when repeated addition drifts slightly past axisHi.
  // The widest label sets the left margin of the plot.
  for (Extended v = axisLo; v <= axisHi + step / 2; v += step) tickW = std::max(tickW, c->TextWidth(FormatFloat(tickFormat, v)));

  const Integer depth = FView3D ? 15 : 0;
  // FPlot is the front plane. The back plane lies depth pixels to the right and up, so that much
  // is held back at the top and the right.
  FPlot = TRect{r.Left + tickW + 16, top + depth, right - depth, r.Bottom - textH - 14};
  if (FPlot.Width() < 10 || FPlot.Height() < 10) return;
  const TRect& f = FPlot;
  const TRect back{f.Left + depth, f.Top - depth, f.Right + depth, f.Bottom - depth};
  auto yOf = [&](Extended v) {
    // axisLo falls on the bottom edge and axisHi on the top. On an axis from 0 to 150 that is 300
    // pixels high, the value 50 lies 100 above the bottom.
    return f.Bottom - Integer(std::lround(double((v - axisLo) / (axisHi - axisLo)) * f.Height()));
  };

  // Walls: the back, the left and the floor.
  c->Pen()->SetColor(clGray);
  c->Brush()->SetStyle(TBrushStyle::bsSolid);
  c->Brush()->SetColor(clWhite);
  if (depth > 0 && FView3DWalls) {
    c->Rectangle(back);
    FillPolygon(c, {{f.Left, f.Top}, {back.Left, back.Top}, {back.Left, back.Bottom}, {f.Left, f.Bottom}}, clSilver);
    FillPolygon(c, {{f.Left, f.Bottom}, {back.Left, back.Bottom}, {back.Right, back.Bottom}, {f.Right, f.Bottom}},
                clSilver);
  } else {
    c->Rectangle(depth > 0 ? back : f);
  }
  // Ticks: grid lines on the back, labels at the left.
  for (Extended v = axisLo; v <= axisHi + step / 2; v += step) {
    const Integer y = yOf(v);
    c->Pen()->SetColor(clGray);
    // The grid line belongs to the back plane and is raised by depth, while its label stays at the
    // height of the front plane.
    c->MoveTo(depth > 0 ? back.Left : f.Left, y - depth);
    c->LineTo(depth > 0 ? back.Right : f.Right, y - depth);
    const String text = FormatFloat(tickFormat, v);
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    c->TextOut(f.Left - 6 - c->TextWidth(text), y - textH / 2, text);
  }
  c->Pen()->SetColor(clBlack);
  c->MoveTo(f.Left, f.Top - depth);
  c->LineTo(f.Left, f.Bottom);
  c->LineTo(f.Right, f.Bottom);
  // Without points the empty axes stay, and the division by slots below is avoided.
  if (slots == 0) return;

  const double slot = double(f.Width()) / slots;
  auto centre = [&](Integer i) { return f.Left + Integer(std::lround(slot * (i + 0.5))); };
  // Category labels from the first series that has them.
  for (Integer i = 0; i < slots; ++i) {
    String label;
    for (const TChartSeries* s : FSeries)
      if (i < s->Count()) {
        label = s->XLabel(i);
        break;
      }
    c->Brush()->SetStyle(TBrushStyle::bsClear);
    c->TextOut(centre(i) - c->TextWidth(label) / 2, f.Bottom + 4, label);
  }

  const Integer base = yOf(std::clamp<Extended>(0, axisLo, axisHi));
  Integer bars = 0;
  for (const TChartSeries* s : FSeries) bars += s->Kind() == TChartSeries::TKind::Bar;
  Integer barIndex = 0;
  struct TMark {
    Integer X, Y;
    String Text;
  };
  std::vector<TMark> marks;
  for (const TChartSeries* s : FSeries) {
    const TColor color = s->SeriesColor();
    std::vector<TPoint> pts;
    for (Integer i = 0; i < s->Count(); ++i) pts.push_back(TPoint{centre(i), yOf(s->YValue(i))});
    switch (s->Kind()) {
      case TChartSeries::TKind::Bar: {
        // The bars of one slot share its middle 70 percent. With a slot of 100 and two bar series,
        // each bar is 35 wide, at 15 to 50 and 50 to 85.
        const double width = slot * 0.7 / bars;
        for (Integer i = 0; i < s->Count(); ++i) {
          const Integer x0 = f.Left + Integer(std::lround(slot * i + slot * 0.15 + width * barIndex));
          // Keeps a bar at least one pixel wide when the slots are very narrow.
          const Integer x1 = std::max(x0 + 1, f.Left + Integer(std::lround(slot * i + slot * 0.15 + width * (barIndex + 1))));
          const Integer y = pts[size_t(i)].Y;
          // A negative value hangs down from the base line, so top and bottom are sorted.
          const Integer t = std::min(y, base), b = std::max(y, base);
          const TColor col = s->ValueColor(i);
          // Limits the depth of narrow bars to half their width, but not below 2: a bar 10 wide
          // gets 5, one 35 wide the full 15. In a flat chart it is 0.
          const Integer d = std::min<Integer>(depth, std::max<Integer>(2, (x1 - x0) / 2));
          if (depth > 0) {
            FillPolygon(c, {{x0, t}, {x0 + d, t - d}, {x1 + d, t - d}, {x1, t}}, Shade(col, 0.85));
            FillPolygon(c, {{x1, t}, {x1 + d, t - d}, {x1 + d, b - d}, {x1, b}}, Shade(col, 0.6));
          }
          c->Pen()->SetColor(clBlack);
          c->Brush()->SetStyle(TBrushStyle::bsSolid);
          c->Brush()->SetColor(col);
          // The extra row keeps a bar of value zero visible as a line on the base.
          c->Rectangle(TRect{x0, t, x1, b + 1});
          marks.push_back({(x0 + x1) / 2 + d / 2, t - d - 4, s->MarkText(i)});
        }
        ++barIndex;
        // Goes on to the next series, skipping the general loop for marks after the switch: bars
        // have added their own, placed above the 3D top.
        continue;
      }
      case TChartSeries::TKind::Area: {
        if (pts.empty()) break;
        // Runs down to the base line at both ends, so the area closes along it.
        std::vector<TPoint> poly{{pts.front().X, base}};
        poly.insert(poly.end(), pts.begin(), pts.end());
        poly.push_back({pts.back().X, base});
        // The upper surface is one slanted strip per segment, drawn before the front face so that
        // the face covers its lower edge.
        if (depth > 0)
          for (size_t i = 0; i + 1 < pts.size(); ++i)
            FillPolygon(c, {pts[i], {pts[i].X + depth, pts[i].Y - depth}, {pts[i + 1].X + depth, pts[i + 1].Y - depth},
                            pts[i + 1]},
                        Shade(color, 0.85));
        FillPolygon(c, poly, color);
        Outline(c, poly, clBlack);
        break;
      }
      case TChartSeries::TKind::Line:
      case TChartSeries::TKind::FastLine:
        c->Pen()->SetColor(color);
        c->Pen()->SetWidth(s->Kind() == TChartSeries::TKind::Line ? 2 : 1);
        if (pts.size() > 1) c->Polyline(pts);
        // Back to 1, as the squares of a point series set only the pen's colour.
        c->Pen()->SetWidth(1);
        break;
      case TChartSeries::TKind::Point:
        for (Integer i = 0; i < s->Count(); ++i) {
          const TPoint& p = pts[size_t(i)];
          c->Pen()->SetColor(clBlack);
          c->Brush()->SetStyle(TBrushStyle::bsSolid);
          c->Brush()->SetColor(s->ValueColor(i));
          c->Rectangle(TRect{p.X - 4, p.Y - 4, p.X + 5, p.Y + 5});
        }
        break;
      case TChartSeries::TKind::Pie: break;
    }
    for (Integer i = 0; i < s->Count(); ++i) marks.push_back({pts[size_t(i)].X, pts[size_t(i)].Y - 6, s->MarkText(i)});
  }
  // Marks last, over every series; only those of series that show them.
  size_t m = 0;
  for (const TChartSeries* s : FSeries) {
    // Every point added one entry to marks in this same order, so m must advance for hidden marks
    // too.
    for (Integer i = 0; i < s->Count(); ++i, ++m) {
      if (!s->Marks()->Visible()) continue;
      const TMark& mk = marks[m];
      c->Pen()->SetColor(clBlack);
      c->MoveTo(mk.X, mk.Y);
      c->LineTo(mk.X, mk.Y - 4);
      DrawMark(c, mk.X, mk.Y - 4, mk.Text);
    }
  }
}

void TChart::Print() const {
  TPrinter* p = Printer();
  p->SetTitle(FTitle.empty() ? String("TChart") : FTitle);
  p->BeginDoc();
  try {
    const Integer w = p->PageWidth() - 80;
    // Keeps the control's proportions: 400 x 250 printed 1920 wide becomes 1200 high. Without a
    // usable width the ratio is 3 to 2.
    const Integer h = FWidth > 0 ? w * FHeight / FWidth : w * 2 / 3;
    Draw(p->Canvas(), TRect{40, 40, 40 + w, 40 + h});
  } catch (...) {
    // A failure while drawing aborts the print job and is passed on; EndDoc runs only after a
    // complete drawing.
    p->Abort();
    throw;
  }
  p->EndDoc();
}

void ChartInitialize() {
  RegisterMetaClass<TChart, TCustomControl>("TChart");
}
