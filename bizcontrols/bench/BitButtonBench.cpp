// 1,000 bit buttons with glyphs of one size on a shown form: every image
// they build lives in one shared image list (the count of lists and of
// images is printed), and making and painting them costs about what the
// same number of plain push buttons costs (the reference, measured in the
// same run; the ratio is printed). Targets: one shared list, and at most 3
// times the plain buttons (a glyph beside each caption); the run ends with
// the closing line.
#include <cstdio>

#include "bizcontrols/Units.h"
#include "bizcontrols/rkButtons.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "griddata/bench/BenchUtil.h"
#include "grids/Units.h"
#include "platform/bench/BenchTargets.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Resources.h"

namespace {

constexpr Integer kButtons = 1000;

// Milliseconds to make, show and paint kButtons buttons of class T; each
// button of T = TRKBitbtn gets one of four kind glyphs (18 x 18 images).
template <class T>
double MakeAndPaint(Integer& lists, Integer& images) {
  TOwned<TForm> form(CreateNewForm<TForm>(Application));
  form->SetBounds(0, 0, 1000, 800);
  const double t0 = NowMs();
  for (Integer i = 0; i < kButtons; ++i) {
    T* b = Create<T>(form.get());
    b->SetParent(form.get());
    b->SetBounds((i % 25) * 40, (i / 25) * 20, 40, 20);
    b->SetCaption("确定");
    if constexpr (std::is_base_of_v<Trk0BitBtn, T>) {
      static const TBitBtnKind kinds[] = {TBitBtnKind::bkOK, TBitBtnKind::bkCancel, TBitBtnKind::bkYes,
                                          TBitBtnKind::bkNo};
      b->SetKind(kinds[i % 4]);
      if (i % 10 == 0) b->SetEnabled(false);
    }
  }
  form->Show();
  Application->ProcessMessages();
  const double ms = NowMs() - t0;
  lists = rkGlyphCache() ? rkGlyphCache()->ListCount() : 0;
  images = 0;
  if constexpr (std::is_base_of_v<Trk0BitBtn, T>) {
    if (auto* b = dynamic_cast<Trk0BitBtn*>(form->Controls(0)); b && b->ButtonGlyph()->GlyphList())
      images = b->ButtonGlyph()->GlyphList()->Count();
  }
  return ms;
}

void Run() {
  Integer lists = 0, images = 0, unused = 0;
  const double bit = MakeAndPaint<TRKBitbtn>(lists, images);
  const double plain = MakeAndPaint<TButton>(unused, unused);
  std::printf("1,000 bit buttons, glyphs 18 x 18 of 4 kinds: %d image list%s holding %d images\n", lists,
              lists == 1 ? "" : "s", images);
  std::printf("make, show and paint: bit buttons %.1f ms, reference plain buttons %.1f ms, ratio %.2f\n", bit, plain,
              bit / plain);
  TBenchTargets targets;
  targets.Holds("the glyphs share one image list", lists == 1);
  targets.AtMost("bit buttons / plain buttons", bit / plain, 3.0);
  targets.Finish();
}

}  // namespace

int main() {
  TBenchUnits units;
  GridsInitialize();
  BizcontrolsInitialize();
  Run();
  BizcontrolsFinalize();
  GridsFinalize();
  return 0;
}
