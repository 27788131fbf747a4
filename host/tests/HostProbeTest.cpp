// A library with its own framework copy takes every service through
// IExistForm and calls their operations across the boundary: it gets the
// answers the host's own copy gets, and once it is unloaded the host's
// objects are still whole.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "bizcontrols/rkFuncRelate.h"
#include "bizcontrols/rkGFunc.h"
#include "host/HostBasicDataLocal.h"
#include "host/HostIntf.h"
#include "host/tests/probe/ServiceProbe.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Grids.h"

namespace {

class HostProbe : public testing::Test {
 protected:
  void SetUp() override {
    file = GetTempDir() + "/kelohost_probe_" + IntToStr(Integer(::getpid())) + ".db";
    DeleteFile(file);
    db.Open(GBKToUTF8(file));
    RegisterHostProcs(db);
    // A gap in the recs: a row the cache has no record for.
    db.Execute("delete from ptype where typeid = '00002'");
    exist = ComPtr<THostExistForm>(Create<THostExistForm>(db, screen, "00001"));
  }
  void TearDown() override {
    exist = nullptr;
    DeleteFile(file);
  }

  // Loads the probe, runs it and unloads it.
  std::vector<String> RunProbe(const void** catalogue) {
    void* lib = dlopen(KELO_SERVICE_PROBE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    if (!lib) return {};
    auto probe = reinterpret_cast<TKeloServiceProbe>(dlsym(lib, "KeloServiceProbe"));
    EXPECT_NE(probe, nullptr);
    std::vector<String> lines;
    if (probe) probe(exist.Get(), &lines, catalogue);
    exist->ReleasePluginObjects();
    dlclose(lib);
    void* again = dlopen(KELO_SERVICE_PROBE, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(again, nullptr) << "the probe is unloaded";
    if (again) dlclose(again);
    return lines;
  }

  String file;
  THostDatabase db;
  std::ostringstream out;
  THostScreen screen{out};
  ComPtr<THostExistForm> exist;
};

}  // namespace

TEST_F(HostProbe, AnotherFrameworkCopyGetsTheHostsAnswers) {
  const void* catalogue = nullptr;
  std::vector<String> probe = RunProbe(&catalogue);
  ASSERT_FALSE(probe.empty());
  // A look-up of a rec without a record made no row in the host's cache.
  EXPECT_EQ(exist->BasicDataLocal()->Grid(TBasicType::btPtype)->ExistingRow(2), nullptr);
  EXPECT_NE(catalogue, static_cast<const void*>(&BGFuncs)) << "the probe has a framework copy of its own";
  std::vector<String> host = RunServiceProbe(exist.Get());
  EXPECT_EQ(probe, host);
  auto has = [&](const char* line) { return std::find(probe.begin(), probe.end(), String(line)) != probe.end(); };
  for (const char* line : {"caption 21 = 商品全名", "by typeid = 罗红霉素片 150mg*12片", "rec 2 = ",
                           "path = 中西成药\\感冒用药\\复方氨酚烷胺片", "layout = probe-c|probe-d|probe-k",
                           "stored = 3,1", "restored = 1,3", "refused = False", "basic limit = FalseTrue",
                           "kinds = 3 剂型,产地,包装 100001,100002,100005", "not offered = True",
                           "date groups = 上下半年;探针;", "date groups after = 1", "favourites = True 按商品分组,按日期分布",
                           "taken = False", "added = True", "deleted = True", "favourites after = 2",
                           "assist kinds = 门店库存,近期销量,参考进价,库存", "assist proc 2 = rk_AssistSales",
                           "assist shown = True False", "assist offered = True False False", "assist value = 35"})
    EXPECT_TRUE(has(line)) << line;
  // Once the probe is gone, the host's objects still work and free cleanly.
  EXPECT_EQ(exist->GetrkFuncRelateHandler1()->GetRelates(12), "1,3");
  EXPECT_EQ(exist->BasicDataLocal()->GetLocalValueClass(TBasicType::btPtype, 2)->Value(TFieldsList::flPFullName), "");
}

TEST_F(HostProbe, TheProbeCanBeLoadedAgain) {
  const void* catalogue = nullptr;
  std::vector<String> first = RunProbe(&catalogue);
  std::vector<String> second = RunProbe(&catalogue);
  EXPECT_EQ(first, second);
}
