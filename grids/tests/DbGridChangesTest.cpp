// The grid's deferred changes and locks: coalescing into one message, the
// fixed processing order, layouts under locks and the deferred layout.
#include <gtest/gtest.h>

#include "grids/tests/DbGridTestUtil.h"
#include "platform/ui/Windows.h"

namespace {

using C = TgaDbGridChange;
using O = TgaDBGridOption;

Integer QueuedDbGridChanges(TWinControl* c) {
  // Counts by taking them out; the tests put them back by processing.
  Integer n = 0;
  TMsg m;
  while (PeekMessage(m, c->Handle(), CM_DbGridChange, CM_DbGridChange, PM_REMOVE)) ++n;
  return n;
}

}  // namespace

TEST_F(DbGridTest, TenRequestsPostOneMessageAndOnePass) {
  Open(100);
  Integer summaries = 0;
  struct Counter : TObject {
    Integer* N;
    void Hit(TObject*) { ++*N; }
  } counter;
  counter.N = &summaries;
  grid->OnSummaryChanged = TNotifyEvent(&counter, &Counter::Hit);
  for (Integer i = 0; i < 10; ++i) grid->PostDbGridChange(TgaDbGridChanges{C::gcSummaryChanged, C::gcReDraw});
  EXPECT_TRUE(grid->GridChanging());
  TMsg m;
  Integer queued = 0;
  while (PeekMessage(m, grid->Handle(), CM_DbGridChange, CM_DbGridChange, PM_NOREMOVE) && queued == 0) ++queued;
  EXPECT_EQ(QueuedDbGridChanges(grid), 1);
  // The message taken out above is the one the grid waits for: hand it over.
  SendMessage(grid->Handle(), CM_DbGridChange, 0, 0);
  Process();
  EXPECT_EQ(summaries, 1);
  EXPECT_FALSE(grid->GridChanging());
  EXPECT_TRUE(grid->PendingGridChanges().Empty());
}

TEST_F(DbGridTest, RowCountAloneUpdatesTheBarOneMessageLater) {
  Open(100);
  grid->SetMinRowCount(0);
  Process();
  grid->ProcessDBGridChange(TgaDbGridChanges());  // nothing pending: nothing done
  grid->PostDbGridChange(TgaDbGridChanges{C::gcUpdateRowCount, C::gcUpdateScrollBar});
  ASSERT_EQ(QueuedDbGridChanges(grid), 1);
  grid->Perform(CM_DbGridChange, 0, 0);
  // The row count is done; the bar waits for the next message.
  EXPECT_TRUE(grid->PendingGridChanges().Contains(C::gcUpdateScrollBar));
  EXPECT_FALSE(grid->PendingGridChanges().Contains(C::gcUpdateRowCount));
  EXPECT_EQ(QueuedDbGridChanges(grid), 1);
  grid->Perform(CM_DbGridChange, 0, 0);
  EXPECT_TRUE(grid->PendingGridChanges().Empty());

  // With a layout change both happen in the same pass.
  grid->PostDbGridChange(TgaDbGridChanges{C::gcLayoutChange, C::gcUpdateRowCount, C::gcUpdateScrollBar});
  QueuedDbGridChanges(grid);
  grid->Perform(CM_DbGridChange, 0, 0);
  EXPECT_FALSE(grid->PendingGridChanges().Contains(C::gcUpdateScrollBar));
  EXPECT_FALSE(grid->PendingGridChanges().Contains(C::gcUpdateRowCount));
  Process();
}

TEST_F(DbGridTest, PaintRepostsOnlyWhenNoMessageWaits) {
  Open(10);
  grid->PostDbGridChange(TgaDbGridChanges{C::gcReDraw});
  grid->Repaint();
  grid->Repaint();
  EXPECT_EQ(QueuedDbGridChanges(grid), 1);
  // The message was lost (taken above): the next paint posts it again.
  grid->Repaint();
  EXPECT_EQ(QueuedDbGridChanges(grid), 1);
  grid->Perform(CM_DbGridChange, 0, 0);
}

TEST_F(DbGridTest, ALayoutAskedForUnderALockRunsOnceAtItsRelease) {
  Open(10);
  const Integer before = grid->LayoutCount;
  grid->BeginLayout();
  grid->BeginLayout();
  grid->SetOptions(grid->Options() - TgaDBGridOptions{O::dgIndicator});
  grid->LayoutChanged();
  EXPECT_FALSE(grid->PendingGridChanges().Contains(C::gcLayoutChange));
  grid->EndLayout();
  EXPECT_EQ(grid->LayoutCount, before);
  grid->EndLayout();
  EXPECT_EQ(grid->LayoutCount, before + 1);
  EXPECT_EQ(grid->IndicatorOffset(), 0);
  EXPECT_EQ(grid->ColCount(), 4);
  EXPECT_EQ(grid->LayoutLock(), 0);
  EXPECT_EQ(grid->UpdateLock(), 0);
}

TEST_F(DbGridTest, ADeferredLayoutUnderAHeldLockWaitsForItsRelease) {
  Open(10);
  const Integer before = grid->LayoutCount;
  grid->BeginLayout();
  PostMessage(grid->Handle(), CM_DeferLayout, 0, 0);
  // The loop ends: the message neither re-posts itself nor spins.
  Process();
  EXPECT_EQ(grid->LayoutLock(), 1);
  EXPECT_EQ(grid->UpdateLock(), 1);
  EXPECT_TRUE(grid->LayoutPending());
  TMsg m;
  EXPECT_FALSE(PeekMessage(m, grid->Handle(), CM_DeferLayout, CM_DeferLayout, PM_NOREMOVE));
  EXPECT_EQ(grid->LayoutCount, before);
  grid->EndLayout();
  EXPECT_EQ(grid->LayoutCount, before + 1);
  EXPECT_FALSE(grid->LayoutPending());

  // Under an update lock alone the release of that lock lays out.
  grid->BeginUpdate();
  PostMessage(grid->Handle(), CM_DeferLayout, 0, 0);
  Process();
  EXPECT_EQ(grid->LayoutCount, before + 1);
  grid->EndUpdate();
  EXPECT_EQ(grid->LayoutCount, before + 2);
  EXPECT_EQ(grid->UpdateLock(), 0);
}

// The counted layout lock gives back only what it took: inside a batch
// whose holder keeps the layout lock, or under an update lock, the first
// BeginLockLayout takes nothing and the last EndLockLayout releases
// nothing; the holder's release lays the grid out.
TEST_F(DbGridTest, ACountedLayoutLockReleasesOnlyWhatItTook) {
  Open(10);
  const Integer before = grid->LayoutCount;
  grid->BeginLayout();
  grid->BeginLockLayout();
  grid->BeginLockLayout();
  grid->SetOptions(grid->Options() - TgaDBGridOptions{O::dgIndicator});
  grid->EndLockLayout();
  grid->EndLockLayout();
  EXPECT_EQ(grid->LayoutLock(), 1);
  EXPECT_EQ(grid->UpdateLock(), 1);
  EXPECT_EQ(grid->LayoutCount, before);
  grid->EndLayout();
  EXPECT_EQ(grid->LayoutLock(), 0);
  EXPECT_EQ(grid->UpdateLock(), 0);
  EXPECT_EQ(grid->LayoutCount, before + 1);
  EXPECT_EQ(grid->IndicatorOffset(), 0);

  // Under an update lock alone: nothing taken, the update's release lays
  // out what the locked batch changed.
  grid->BeginUpdate();
  grid->BeginLockLayout();
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgIndicator});
  grid->EndLockLayout();
  EXPECT_EQ(grid->UpdateLock(), 1);
  EXPECT_EQ(grid->LayoutCount, before + 1);
  grid->EndUpdate();
  EXPECT_EQ(grid->UpdateLock(), 0);
  EXPECT_EQ(grid->LayoutCount, before + 2);
  EXPECT_EQ(grid->IndicatorOffset(), 1);

  // Taken on its own, the lock lays out once at the last release.
  grid->BeginLockLayout();
  grid->BeginLockLayout();
  EXPECT_EQ(grid->LayoutLock(), 1);
  grid->EndLockLayout();
  EXPECT_EQ(grid->LayoutLock(), 1);
  grid->EndLockLayout();
  EXPECT_EQ(grid->LayoutLock(), 0);
  EXPECT_EQ(grid->LayoutCount, before + 3);
}

TEST_F(DbGridTest, AFailingLayoutReleasesItsLocks) {
  Open(10);
  grid->Columns()->Clear();
  grid->Columns()->Add("x", "NoSuchField", 50, true);
  Process();
  // A customised map is sparse: an unknown name is an unbound column.
  EXPECT_EQ(grid->ColCount(), 2);
  EXPECT_EQ(grid->LayoutLock(), 0);
  EXPECT_EQ(grid->UpdateLock(), 0);
}

TEST_F(DbGridTest, OptionsMirrorIntoTheBaseGridAndTheController) {
  using G = TgaGridOption;
  Show();
  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgRowSelect});
  EXPECT_FALSE(grid->Options().Contains(O::dgEditing));
  EXPECT_TRUE(grid->TgaCustomGrid::Options().Contains(G::goRowSelect));
  EXPECT_FALSE(grid->TgaCustomGrid::Options().Contains(G::goEditing));
  auto opts = grid->Options();
  opts.Exclude(O::dgTwoColor);
  grid->SetOptions(opts);
  grid->SetOptions(grid->Options() - TgaDBGridOptions{O::dgRowSelect});
  EXPECT_TRUE(grid->Options().Contains(O::dgTwoColor));

  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgMultiSelect, O::dgDisSort, O::dgDisFilter});
  EXPECT_TRUE(grid->DataController()->MultiSelect());
  EXPECT_TRUE(grid->DataController()->Options().Contains(TvqDataControllerOption::dcoDisSort));
  EXPECT_TRUE(grid->DataController()->Options().Contains(TvqDataControllerOption::dcoDisFilter));
  grid->SetOptions(grid->Options() - TgaDBGridOptions{O::dgDisSort});
  EXPECT_FALSE(grid->DataController()->Options().Contains(TvqDataControllerOption::dcoDisSort));
  EXPECT_TRUE(grid->DataController()->Options().Contains(TvqDataControllerOption::dcoDisFilter));

  grid->SetOptions(grid->Options() + TgaDBGridOptions{O::dgEditing, O::dgAlwaysShowEditor});
  grid->SetReadOnly(true);
  EXPECT_FALSE(grid->Options().Contains(O::dgEditing));
  EXPECT_FALSE(grid->Options().Contains(O::dgAlwaysShowEditor));
  grid->SetReadOnly(false);
  EXPECT_TRUE(grid->Options().Contains(O::dgEditing));
  EXPECT_FALSE(grid->Options().Contains(O::dgAlwaysShowEditor));
}
