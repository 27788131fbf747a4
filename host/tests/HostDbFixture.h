// The host stand-in over a database file of the test's own, with the
// host's procedures and its base form for store "00001": what the
// plug-in's controls reach the host through.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ModalDriver.h"

class HostDbTest : public testing::Test {
 protected:
  // A file per fixture and process: binaries run side by side.
  void OpenHost(const char* name) {
    file = GetTempDir() + "/kelohost_" + name + "_" + IntToStr(Integer(::getpid())) + ".db";
    DeleteFile(file);
    db.Open(GBKToUTF8(file));
    RegisterHostProcs(db);
    exist = ComPtr<THostExistForm>(Create<THostExistForm>(db, screen, "00001"));
  }
  // The message boxes shown since the last call, "caption|text", and
  // forgets them.
  static std::vector<String> Boxes() {
    std::vector<String> out;
    for (const TRecordedBox& b : RecordedMessageBoxes()) out.push_back(b.Caption + "|" + b.Text);
    ClearRecordedMessageBoxes();
    return out;
  }

  String file;
  THostDatabase db;
  std::ostringstream out;
  THostScreen screen{out};
  ComPtr<THostExistForm> exist;
};
