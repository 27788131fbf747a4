// The two identity texts that tell the editions of the plug-in apart (its
// name and its menu line). The shell holds the full edition's as weak
// definitions; a library of another edition defines PlugIdentityTexts in
// one of its own objects, which the linker takes in their place. So the
// choice is made when the library is linked, and nothing in a built
// library can switch it.
#pragma once

struct TPlugIdentityTexts {
  const char* PlugName;  // GetPlugName
  const char* MenuLine;  // the one line of PlunMenuInfo
};

extern const TPlugIdentityTexts PlugIdentityTexts;
