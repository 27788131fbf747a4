// The platform's unit initialisations, in unit order. A binary runs them
// from its main (host stand-in, test binaries) or from an ELF constructor
// (the plug-in libraries); no self-registering statics.
#pragma once

void PlatformInitialize();
void PlatformFinalize();
