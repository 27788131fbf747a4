// The host stand-in as the plug-in's forms meet it in a benchmark: a
// private in-memory database with the host's procedures and demo data, the
// host's main and service interfaces in the plug-in's globals, and the
// product catalogue; all handed back in the reverse order when it goes.
#pragma once

#include <sstream>

#include "host/HostBills.h"
#include "host/HostIntf.h"
#include "plugin/VmSSCOMM.h"
#include "taxexport/BGFunctions_C_Tovu.h"

struct TFormBenchHost {
  THostDatabase Db;
  std::ostringstream Out;
  THostScreen Screen{Out};
  ComPtr<THostMainIntf> Main;
  ComPtr<THostExistForm> Exist;

  TFormBenchHost() {
    Db.Open(":memory:");
    RegisterHostProcs(Db);
    Main = ComPtr<THostMainIntf>(Create<THostMainIntf>(Db, Screen));
    Exist = ComPtr<THostExistForm>(Create<THostExistForm>(Db, Screen, String("00001")));
    Main->SetBasicDataLocal(Exist->BasicDataLocal());
    VmMainintf = ComPtr<IVmMainintf>(Main.Get());
    VmExistForm = ComPtr<IExistForm>(Exist.Get());
    BGFuncs = Create<TBGFuncs>();
  }
  ~TFormBenchHost() {
    FreeAndNil(BGFuncs);
    Exist->ReleasePluginObjects();
    Main->SetBasicDataLocal(nullptr);
    VmMainintf = nullptr;
    VmExistForm = nullptr;
  }
  TFormBenchHost(const TFormBenchHost&) = delete;
  TFormBenchHost& operator=(const TFormBenchHost&) = delete;
};
