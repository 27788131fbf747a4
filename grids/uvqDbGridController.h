// uvqDbGridController: the controller a data-bound grid uses to make its
// filter builder. CreateFilterControl puts a TvqFilterControl over the
// grid's data controller, offers the grid's filterable columns and, when a
// stream is given, starts from the criteria data it holds.
#pragma once

#include "platform/classes/StreamAdapter.h"
#include "platform/rtl/Object.h"

class TgaCustomDBGrid;
class TWinControl;
class TComponent;

// Has no GUID: it is only ever handed out, never asked for.
class IvqDbGridController : public virtual IInterface {
 public:
  // A filter builder for the grid, a child of AParent (which frees it);
  // owned by AOwner, or by the grid when AOwner is nil. A stream that
  // cannot be read raises its error and no builder is left behind.
  virtual TWinControl* CreateFilterControl(ComPtr<IStream> AStream, TWinControl* AParent, TComponent* AOwner) = 0;

 protected:
  ~IvqDbGridController() = default;
};

class TvqDbGridController : public TInterfacedObject, public IvqDbGridController {
 public:
  explicit TvqDbGridController(TgaCustomDBGrid* AGrid) : FGrid(AGrid) {}
  TWinControl* CreateFilterControl(ComPtr<IStream> AStream, TWinControl* AParent, TComponent* AOwner) override;
  TgaCustomDBGrid* Grid() const { return FGrid; }

 private:
  TgaCustomDBGrid* FGrid;
};

ComPtr<IvqDbGridController> CreateDbGridController(TgaCustomDBGrid* AGrid);
