/*
 * Keeps a table of picture builders by name and fills a caller's bitmap by running the builder
 * found there. The table is a heap vector made at the first registration and freed by
 * ResourcesFinalize; while it is absent, lookups find nothing.
 */
#include "platform/ui/Resources.h"

#include <vector>

#include "platform/rtl/Format.h"



namespace {
struct TEntry {
  String Name;
  TBitmapResourceBuilder Builder;
};
constinit std::vector<TEntry>* gResources = nullptr;

TEntry* Find(const String& name) {
  if (!gResources) return nullptr;
  for (TEntry& e : *gResources)
    if (SameText(e.Name, name)) return &e;
  return nullptr;
}
}  // namespace

void RegisterBitmapResource(const String& name, TBitmapResourceBuilder builder) {
  if (TEntry* e = Find(name)) {
    e->Builder = builder;
    return;
  }
  if (!gResources) gResources = new std::vector<TEntry>;
  gResources->push_back(TEntry{name, builder});
}

bool BitmapResourceExists(const String& name) { return Find(name) != nullptr; }

void LoadBitmapFromResourceName(TBitmap* bitmap, const String& name) {
  TEntry* e = Find(name);
  if (!e || !e->Builder) throw EResNotFound(Format("找不到资源%s", {name}));
  if (!bitmap) return;
  // The builder draws into a scratch bitmap, so one that throws leaves the caller's bitmap as it
  // was.
  TOwned<TBitmap> made = MakeOwned<TBitmap>();
  e->Builder(made.get());
  bitmap->Assign(made.get());
}

void ResourcesFinalize() {
  delete gResources;
  gResources = nullptr;
}
