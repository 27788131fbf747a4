/*
 * Exercises the object base class through small local classes: the hook that runs after
 * construction, interface queries, reference counting and method delegates. An object made by
 * Create goes into a ComPtr, Supports asks it for a further interface, and its destructor raises a
 * global counter read once the pointers are gone. That counter is shared state, so the test zeroes
 * it before use.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Object.h"

namespace {

class IFoo : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{11111111-2222-3333-4444-555555555555}");
  virtual int Foo() = 0;
};

class IBar : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{11111111-2222-3333-4444-666666666666}");
  virtual int Bar() = 0;
};

class INone : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{00000000-0000-0000-0000-000000000001}");
};

int gDestroyed = 0;

class TFooBar : public TInterfacedObject, public IFoo, public IBar {
 public:
  int Foo() override { return 1; }
  int Bar() override { return 2; }
  ~TFooBar() override { ++gDestroyed; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    // The || chain stops at the first interface that matches; an iid that neither Offer takes goes
    // on to the base class, and the INone query is expected to fail there.
    return Offer<IFoo>(this, iid, obj) || Offer<IBar>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
  }
};

class TAfter : public TObject {
 public:
  String Seen;
  void AfterConstruction() override { Seen = ClassName(); }
};

class TSender : public TObject {
 public:
  int Clicks = 0;
  void Click(TObject*) { ++Clicks; }
  void Other(TObject*) {}
};

}  // namespace

TEST(Object, CreateRunsTheFinalAfterConstruction) {
  TOwned<TAfter> a = MakeOwned<TAfter>();
  EXPECT_EQ(a->Seen, "TAfter");
}

TEST(Object, OneCountAcrossInterfacesAndFreedAtZero) {
  gDestroyed = 0;
  {
    ComPtr<IFoo> foo(Create<TFooBar>());
    EXPECT_EQ(foo->Foo(), 1);
    ComPtr<IBar> bar = Supports<IBar>(foo);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->Bar(), 2);
    // foo and bar refer to the same object, so its single count stands at 2.
    EXPECT_EQ(dynamic_cast<TFooBar*>(foo.Get())->RefCount(), 2);
    EXPECT_FALSE(Supports<INone>(foo));
    EXPECT_EQ(gDestroyed, 0);
  }
  EXPECT_EQ(gDestroyed, 1);
}

TEST(Object, DelegatesCompareByObjectAndMethod) {
  TSender a, b;
  TNotifyEvent e1(&a, &TSender::Click), e2(&a, &TSender::Click), e3(&b, &TSender::Click), e4(&a, &TSender::Other);
  EXPECT_TRUE(e1 == e2);
  EXPECT_FALSE(e1 == e3);
  EXPECT_FALSE(e1 == e4);
  EXPECT_FALSE(TNotifyEvent());
  e1(nullptr);
  EXPECT_EQ(a.Clicks, 1);
}
