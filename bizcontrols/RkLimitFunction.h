// RkLimitFunction: the process-wide rights holder that the library makes
// when it is loaded. In this program nothing reads it and its rights
// object is never loaded (so it allows everything).
#pragma once

#include "platform/ui/Graphics.h"

class TLimitData;
class TGLimitClass;

class TRkLimitFunction : public TObject {
 public:
  TRkLimitFunction();
  ~TRkLimitFunction() override;

  TLimitData* LoginLimitData() const { return FloginLimitData; }
  TColor CellBKColor() const { return FCellBKGray; }
  void SetCellBKColor(TColor v) { FCellBKGray = v; }

 private:
  TGLimitClass* FLimitclass = nullptr;  // the host's rights set-up; none here
  TLimitData* FloginLimitData;          // owned
  TColor FCellBKGray = 0xD0D0D0;
  String FCurloinEtype;
};

extern constinit TRkLimitFunction* LimitFunction;

// The unit's initialisation and finalisation.
void RkLimitFunctionInitialize();
void RkLimitFunctionFinalize();
