/*
 * Exercises component ownership, name checks and free notifications. A watcher subclass keeps a
 * raw pointer to another component, drops it when told of that component's removal and writes a
 * line to a log shared by the tests. The log outlives a single test, so the test that compares it
 * clears it first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/classes/Component.h"

namespace {

std::vector<String> gComponentLog;

class TWatcher : public TComponent {
 public:
  using TComponent::TComponent;
  TComponent* Watched = nullptr;
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (op == TOperation::opRemove && c == Watched) {
      // The removed component's name must still be readable here, so the notice has to come before
      // its parts are destroyed.
      gComponentLog.push_back(Name() + " lost " + c->Name());
      Watched = nullptr;
    }
  }
};

}  // namespace

TEST(Component, OwnerFreesItsComponentsAndObserversAreCleared) {
  gComponentLog.clear();
  TOwned<TComponent> owner = MakeOwned<TComponent>();
  TComponent* a = Create<TComponent>(owner.get());
  a->SetName("Edit1");
  TOwned<TWatcher> outside = MakeOwned<TWatcher>();
  outside->SetName("Outside");
  outside->Watched = a;
  // outside does not share an owner with a, so it has to register to hear of the removal; sibling
  // hears of it through their common owner.
  a->FreeNotification(outside.get());
  auto* sibling = Create<TWatcher>(owner.get());
  sibling->SetName("Sibling");
  sibling->Watched = a;

  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->FindComponent("EDIT1"), a);
  a->Free();
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(outside->Watched, nullptr);
  EXPECT_EQ(sibling->Watched, nullptr);
  // This frees sibling too, whose Watched is already null, so the log gains no third line.
  owner.reset();
  EXPECT_EQ(gComponentLog, (std::vector<String>{"Outside lost Edit1", "Sibling lost Edit1"}));
}

TEST(Component, NamesAreValidatedWithinTheOwner) {
  TOwned<TComponent> owner = MakeOwned<TComponent>();
  auto* a = Create<TComponent>(owner.get());
  auto* b = Create<TComponent>(owner.get());
  a->SetName("Button1");
  // Names that differ only in case clash within one owner.
  EXPECT_THROW(b->SetName("button1"), EComponentError);
  EXPECT_THROW(b->SetName("1x"), EComponentError);
  b->SetName("Button2");
  a->SetName("BUTTON1");  // a new case of its own name is fine
  EXPECT_EQ(a->Name(), "BUTTON1");
}

TEST(Component, ObserverFreedFirstIsForgotten) {
  TOwned<TComponent> watched = MakeOwned<TComponent>();
  auto* w = Create<TWatcher>();
  w->Watched = watched.get();
  watched->FreeNotification(w);
  w->Free();           // tells watched to forget it
  watched.reset();     // must not reach the freed observer (ASan checks)
  SUCCEED();
}
