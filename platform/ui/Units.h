// The user-interface units of the platform: metaclasses of the controls,
// this copy's Application and Screen.
#pragma once

void UiInitialize();
void UiFinalize();
