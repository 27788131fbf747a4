// A clean plug-in state per test: the globals released, the log off, and
// the data folder (PlugData beside the test binary) without data file or log.
#pragma once

#include <gtest/gtest.h>

#include "platform/os/Files.h"
#include "plugin/VmSSCOMM.h"

class PluginFixture : public testing::Test {
 protected:
  void SetUp() override {
    Reset();
    RemoveFiles();
  }
  void TearDown() override {
    Reset();
    RemoveFiles();
  }

  static void Reset() {
    VmSSCOMMFinalize();
    VmSSCOMMInitialize();
    ShowLog = false;
  }
  static String DataFile() { return DataPath() + "/tobr.DAT"; }
  static String LogFile() { return DataPath() + "/peltPross.log"; }
  static void WriteDataFile(const String& text) { WriteFileText(DataFile(), text); }
  static void RemoveFiles() {
    DeleteFile(DataFile());
    DeleteFile(LogFile());
  }
  static std::vector<String> LogLines() {
    auto l = MakeOwned<TStringList>();
    l->LoadFromFile(LogFile());
    std::vector<String> out;
    for (Integer i = 0; i < l->Count(); ++i) out.push_back(l->Get(i));
    return out;
  }
};
