/*
 * Keeps actions, their clients and their lists linked in both directions. A property setter that
 * really changes a value calls Changed, which notifies the registered clients; setting an equal
 * value tells nobody. Membership of a list runs through SetActionList, which updates both sides.
 * The loops that call foreign code walk copies, because a handler may change the vectors under
 * them.
 */
#include "platform/ui/ActnList.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

// ---- TAction --------------------------------------------------------------------------------

TAction::TAction(TComponent* AOwner) : TComponent(AOwner) {}

void TAction::BeforeDestruction() {
  TComponent::BeforeDestruction();
  SetActionList(nullptr);
  // A client may unregister while it is told: walk a copy.
  const std::vector<IActionClient*> clients = FClients;
  // Emptied before the calls, so a client that answers with UnRegisterClient finds nothing left to
  // erase.
  FClients.clear();
  for (IActionClient* c : clients) c->ActionFreed(this);
}

// The look into the live list skips a client that an earlier one unregistered during this walk;
// its pointer may no longer be valid.
void TAction::Changed() {
  const std::vector<IActionClient*> clients = FClients;
  for (IActionClient* c : clients)
    if (std::find(FClients.begin(), FClients.end(), c) != FClients.end()) c->ActionChanged(this);
}

void TAction::SetCaption(const String& v) {
  if (FCaption == v) return;
  FCaption = v;
  Changed();
}
void TAction::SetHint(const String& v) {
  if (FHint == v) return;
  FHint = v;
  Changed();
}
void TAction::SetEnabled(bool v) {
  if (FEnabled == v) return;
  FEnabled = v;
  Changed();
}
void TAction::SetVisible(bool v) {
  if (FVisible == v) return;
  FVisible = v;
  Changed();
}
void TAction::SetChecked(bool v) {
  if (FChecked == v) return;
  FChecked = v;
  Changed();
}
void TAction::SetShortCut(uint16_t v) {
  if (FShortCut == v) return;
  FShortCut = v;
  Changed();
}

// Leaves the old list before joining the new one, so an action is in one list at most.
void TAction::SetActionList(TActionList* AList) {
  if (FActionList == AList) return;
  if (FActionList) FActionList->RemoveAction(this);
  FActionList = AList;
  if (AList) AList->AddAction(this);
}

bool TAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

bool TAction::Execute() {
  if (!FEnabled || !OnExecute) return false;
  OnExecute(this);
  return true;
}

void TAction::RegisterClient(IActionClient* AClient) {
  if (AClient && std::find(FClients.begin(), FClients.end(), AClient) == FClients.end()) FClients.push_back(AClient);
}

void TAction::UnRegisterClient(IActionClient* AClient) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), AClient), FClients.end());
}

// ---- TActionList ----------------------------------------------------------------------------

TActionList::TActionList(TComponent* AOwner) : TComponent(AOwner) {}

// Each SetActionList(nullptr) erases the last entry through RemoveAction, which is what ends the
// loop; the actions themselves stay alive.
void TActionList::BeforeDestruction() {
  TComponent::BeforeDestruction();
  while (!FActions.empty()) FActions.back()->SetActionList(nullptr);
}

TAction* TActionList::FindAction(const String& AName) const {
  for (TAction* a : FActions)
    if (SameText(a->Name(), AName)) return a;
  return nullptr;
}

// An OnUpdate handler may remove or free other actions, so each pointer is looked up in FActions
// before it is used.
void TActionList::UpdateActions() {
  const std::vector<TAction*> actions = FActions;
  for (TAction* a : actions)
    if (std::find(FActions.begin(), FActions.end(), a) != FActions.end()) a->Update();
}

void TActionList::AddAction(TAction* AAction) { FActions.push_back(AAction); }

void TActionList::RemoveAction(TAction* AAction) {
  FActions.erase(std::remove(FActions.begin(), FActions.end(), AAction), FActions.end());
}
