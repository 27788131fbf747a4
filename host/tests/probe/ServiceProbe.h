// The service operations that the probe library calls across the
// boundary, in its own framework copy, on the host's objects; the host's
// test calls the same in its copy and expects the same answers. Each line
// is one operation and its answer (GBK).
//
// The operations leave the services as they found them, so the two runs
// can come in either order.
#pragma once

#include <vector>

#include "platform/rtl/Object.h"

class IExistForm;

std::vector<String> RunServiceProbe(IExistForm* AExist);

// The probe library's one export: runs the probe in the library's copy and
// hands back its lines and the address of that copy's catalogue global.
using TKeloServiceProbe = void (*)(IExistForm* AExist, std::vector<String>* ALines, const void** ACatalogue);
