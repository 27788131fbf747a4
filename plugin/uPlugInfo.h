// TVmPlugInfo: the identity object the host reads after loading the
// library: key name, kind, the factory to call next, caption, texts, the
// auto-run kind, the update script path and the two menu lines. Every
// answer is constant; PlugConfig asks the retail plug object to show its
// settings (there are none). Every method catches at the boundary.
#pragma once

#include "plugin/uPlugClentIntf.h"

class TVmPlugInfo : public TInterfacedObject, public IVmPlugInfo {
 public:
  WideString GetKeyName() override;
  void Reserved1() override {}
  WideString GetPlugProcName() override;
  WideString GetPlugName() override;
  TPlugTransType GetPlugType() override;
  WideString GetPlugText() override;
  WideString GetPlugDate() override;
  WideString GetPlugVersion() override;
  bool GetPlugIsAuto() override;
  TPlugAutoRunTypeSet PlugAutoRun() override;
  bool GetPlugIsConfig() override;
  bool PlugConfig() override;
  void Reserved2() override {}
  WideString GetUpdateSQLFilePath() override;
  void Reserved3() override {}
  String PlunParentMenuInfo() override;
  String PlunMenuInfo() override;

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;
};

void uPlugInfoInitialize();
void uPlugInfoFinalize();
