#pragma once

// The business grid folder's initialisation: nothing is registered yet, the
// entry points exist so that binaries list the folder in unit order.
void BizgridInitialize();
void BizgridFinalize();
