// rkConst: the framework's developer switch. Every developer tip and
// developer assertion is silent while it is off; nothing in this system
// turns it on.
#pragma once

constexpr bool VERSION_OF_DEV = false;
