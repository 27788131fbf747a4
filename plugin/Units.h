// The plug-in's unit initialisations, in unit order (after the platform's
// and the foundation's). The plug-in libraries run them from their ELF
// constructor; the plug-in's test binary from its main.
#pragma once

void PluginInitialize();
void PluginFinalize();
