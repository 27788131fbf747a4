// The plug-in shell's unit initialisations, in unit order (after the
// foundation's).
#pragma once

void PluginInitialize();
void PluginFinalize();
