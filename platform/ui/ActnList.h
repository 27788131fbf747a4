// Actions: TAction and TActionList.
//
// An action is a command with its own caption, hint, enabled, visible and
// checked state, shortcut and OnExecute handler. Controls that show it (its
// clients, such as menu items) take those properties when they are linked
// and again whenever one changes; a client that executes it calls
// Execute. A freed action unlinks itself from its clients and its list.
//
// An action list only gathers actions (an action joins with SetActionList);
// the actions belong to their owner. UpdateActions fires every action's
// OnUpdate, where a form switches its commands on and off.
//
// Left out: categories, images, standard actions, secondary shortcuts,
// the application's idle updates and action managers.
#pragma once

#include <vector>

#include "platform/classes/Component.h"

class TAction;
class TActionList;

// What an action tells the controls that show it.
class IActionClient {
 public:
  virtual void ActionChanged(TAction* AAction) = 0;
  // The action goes: forget it.
  virtual void ActionFreed(TAction* AAction) = 0;

 protected:
  ~IActionClient() = default;
};

class TAction : public TComponent {
 public:
  explicit TAction(TComponent* AOwner);
  void BeforeDestruction() override;

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& v);
  const String& Hint() const { return FHint; }
  void SetHint(const String& v);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  uint16_t ShortCut() const { return FShortCut; }
  void SetShortCut(uint16_t v);

  TActionList* ActionList() const { return FActionList; }
  void SetActionList(TActionList* AList);

  // Fires OnUpdate; True when a handler is assigned.
  virtual bool Update();
  // Fires OnExecute (with the action as sender) when the action is enabled
  // and the handler assigned; True when it ran.
  virtual bool Execute();

  void RegisterClient(IActionClient* AClient);
  void UnRegisterClient(IActionClient* AClient);
  Integer ClientCount() const { return Integer(FClients.size()); }

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

 private:
  void Changed();

  String FCaption;
  String FHint;
  bool FEnabled = true;
  bool FVisible = true;
  bool FChecked = false;
  uint16_t FShortCut = 0;
  TActionList* FActionList = nullptr;
  std::vector<IActionClient*> FClients;
};

class TActionList : public TComponent {
 public:
  explicit TActionList(TComponent* AOwner);
  void BeforeDestruction() override;

  Integer ActionCount() const { return Integer(FActions.size()); }
  TAction* Actions(Integer AIndex) const { return FActions.at(size_t(AIndex)); }
  // The action with this name (ASCII case ignored); nullptr when none.
  TAction* FindAction(const String& AName) const;
  // Fires OnUpdate of every action, in list order.
  void UpdateActions();

 private:
  friend class TAction;
  void AddAction(TAction* AAction);
  void RemoveAction(TAction* AAction);

  std::vector<TAction*> FActions;  // not owned
};
