#pragma once

// The retail edition's units: its export form takes the export entry.
void RetailInitialize();
void RetailFinalize();
