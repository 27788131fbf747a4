// UYbParentForm: the base of every dialog of the plug-in, TParentForm.
//
// Its one job is to make the framework's controls on a plug-in form work
// inside the host: while the form is created it hands each framework
// control it owns to the host's main interface for initialisation, and it
// wires the host's shared service objects (IExistForm) into every business
// grid. With the key preview on, Enter moves the focus to the next control
// of the tab order (wrapping after the last); the key goes on to the
// control as well.
//
// A form made before the host has handed in its interfaces opens without
// them: its controls keep the framework's own set-up and its grids go
// without the shared services. What the host does inside its
// initialisation methods is the host's business: the form relies on
// nothing they return.
#pragma once

#include "bizcontrols/RKCBasicCom.h"
#include "bizcontrols/RkDlvBasicCom.h"
#include "platform/ui/Forms.h"

class TRkBandGrid;

class TParentForm : public TForm {
 public:
  explicit TParentForm(TComponent* AOwner);

  // The bottom bar the derived forms put their buttons on.
  TRkPanel* RkPanel1 = nullptr;

  // OnCreate. A derived form's own create handler calls this one first.
  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  // Hands each owned component to the host by the first class that fits:
  // labelled button edits, labelled combo boxes, business grids (through
  // InitBandGrid), the framework's bound bit buttons, panels; nothing
  // while no main interface is held.
  void InitialAllComponent();
  // The host's own grid set-up, then the eleven service objects (each part
  // only while its interface is held).
  void InitBandGrid(TRkBandGrid* AGrid);
  void InitVchGridClass(TComponent* AComponent);

  static void Build(TReader& AReader, TComponent* ARoot);
};

void UYbParentFormInitialize();
