/*
 * Provides the one error raised when an unimplemented function is called.
 */
#include "foundation/uvqConsts.h"

#include "platform/rtl/SysUtils.h"

void NotImplemented() { throw Exception("未实现功能被调用!"); }
