// The foundation's unit initialisations, in unit order (after the platform's).
#pragma once

void FoundationInitialize();
void FoundationFinalize();
