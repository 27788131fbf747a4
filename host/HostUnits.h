// The host stand-in's own initialisation, after the framework's units:
// its copy of the framework reads the field catalogue through BGFuncs
// (the service objects it makes call it), so the host installs the
// product catalogue there for its whole run.
#pragma once

void HostInitialize();
void HostFinalize();
