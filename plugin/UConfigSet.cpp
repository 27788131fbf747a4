// GetConfigValue over the data file, through the platform's file layer.
#include "plugin/UConfigSet.h"

#include "platform/classes/StringList.h"
#include "platform/os/Files.h"
#include "plugin/VmSSCOMM.h"

String GetConfigValue(const String& ConfigName) {
  String fileName = DataPath() + PathDelim + "tobr.DAT";
  if (!FileExists(fileName)) return String();
  auto lines = MakeOwned<TStringList>();
  lines->LoadFromFile(fileName);
  for (Integer i = 0; i < lines->Count(); ++i) {
    String line = lines->Get(i);
    Integer eq = Pos("=", line);
    if (eq == 0) continue;
    // The first "=" splits the line: "PosCode=A=1" gives eq 8, name "PosCode", value "A=1". Only
    // the value is trimmed, so a blank before the "=" belongs to the name and prevents a match.
    if (SameText(Copy(line, 1, eq - 1), ConfigName)) return Trim(Copy(line, eq + 1, MaxInt));
  }
  return String();
}

void UConfigSetInitialize() {}
void UConfigSetFinalize() {}
