#pragma once

// Registers the insurance forms and hands the shell its four form hooks.
void InsuranceInitialize();
// Takes the hooks back.
void InsuranceFinalize();
