/*
 * Tests the broadcaster that passes grid property messages on to its registered listeners.
 * Listeners write what they hear to a log owned by the test and raise a flag when destroyed, which
 * shows both the order of delivery and who keeps them alive.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bizcontrols/rkIgridsclass.h"
#include "platform/rtl/Numbers.h"

namespace {

// A listener that records what it hears, and where.
class Listener : public TInterfacedObject, public IGridProp {
 public:
  Listener(std::vector<String>* log, String name, bool* gone) : FLog(log), FName(std::move(name)), FGone(gone) {}
  ~Listener() override { *FGone = true; }
  TObject* getObject() override { return this; }
  bool PropMessage(Integer funcId, const Variant& msg, TObject* AObject) override {
    FLog->push_back(FName + ":" + IntToStr(funcId) + ":" + msg.AsString() + (AObject ? ":obj" : ""));
    return true;
  }
  bool PropExecute(etType, Integer) override { return true; }

 protected:
  // Answers for IGridProp itself and leaves other interface ids to the base class.
  bool GetInterface(const TGUID& iid, void** obj) override {
    return Offer<IGridProp>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
  }

 private:
  std::vector<String>* FLog;
  String FName;
  bool* FGone;
};

}  // namespace

TEST(GridProps, ABroadcastWithoutListenersDoesNothing) {
  ComPtr<IGridProp> props(Create<TGridProps>());
  EXPECT_TRUE(props->PropMessage(1, Variant(5), nullptr));
  EXPECT_FALSE(props->PropExecute(etType::etStart, 1));
  EXPECT_NE(dynamic_cast<TGridProps*>(props->getObject()), nullptr);
}

TEST(GridProps, ListenersHearInJoiningOrderAndGoWithTheBroadcaster) {
  // The log and the flags are declared before the references, so they outlive the listeners that
  // hold pointers to them.
  std::vector<String> log;
  bool goneA = false, goneB = false;
  auto* props = Create<TGridProps>();
  ComPtr<IGridProp> ref(props);
  {
    // The test's own references end with this block; from then on only the broadcaster keeps the
    // listeners alive. They join as b, then a, so that joining order differs from creation order.
    ComPtr<IGridProp> a(Create<Listener>(&log, "a", &goneA));
    ComPtr<IGridProp> b(Create<Listener>(&log, "b", &goneB));
    props->AddProp(b.Get());
    props->AddProp(a.Get());
  }
  EXPECT_FALSE(goneA || goneB);
  EXPECT_EQ(props->PropCount(), 2);
  TObject column;
  props->PropMessage(7, Variant(String("数量")), &column);
  EXPECT_EQ(log, (std::vector<String>{"b:7:数量:obj", "a:7:数量:obj"}));
  EXPECT_NE(props->GetProp<Listener>(), nullptr);
  // Drops the last reference to the broadcaster, which releases its listeners too. The raw pointer
  // props must not be used after this.
  ref = nullptr;
  EXPECT_TRUE(goneA && goneB);
}
