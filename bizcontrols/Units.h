// The business controls' unit initialisations, in unit order (after the
// grid controls').
#pragma once

void BizcontrolsInitialize();
void BizcontrolsFinalize();
