// Bitmap resources by name. The original's library carried its pictures
// as resources of the module; here each unit that owns pictures draws them
// in code and registers a builder under the resource name at its
// initialisation. Names match without regard to letter case (ASCII).
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"

// Draws the picture into the bitmap (sets its size and pixels).
using TBitmapResourceBuilder = void (*)(TBitmap* bitmap);

// A later registration of a name replaces the earlier one.
void RegisterBitmapResource(const String& name, TBitmapResourceBuilder builder);
bool BitmapResourceExists(const String& name);
// The original's LoadFromResourceName: the bitmap becomes the picture;
// an unknown name raises EResNotFound "找不到资源NAME" and leaves
// the bitmap as it was.
void LoadBitmapFromResourceName(TBitmap* bitmap, const String& name);

void ResourcesFinalize();
