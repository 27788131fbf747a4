// uvqConsts: the grid and data-layer constants shared by subsystems 3 and
// 4, and NotImplemented. The text constants belong to the grid units that
// use them.
#pragma once

#include <cstdint>

#include "platform/rtl/System.h"

constexpr Integer CRowNoFieldIndex = -1;
constexpr Integer CFooterRowIndex = -1;
constexpr Integer CFooterRecordIndex = -1;
constexpr Integer CIndicatorWidth = 40;
constexpr Integer CNodeWidth = 9;
constexpr Integer CMaxStrSize = 255;
constexpr Integer CMaxMemoSize = 1024;
constexpr Integer CMaxCustomExtents = 134217727;
constexpr Integer CMaxShortInt = 127;
constexpr uint32_t CM_DeferLayout = 1194;
constexpr uint32_t CM_GridChange = 1195;
constexpr uint32_t CM_DbGridChange = 1197;
constexpr uint32_t CM_StdGridChange = 1198;
constexpr uint32_t CM_DHDataChange = 1199;
constexpr uint32_t CDBTM_SCROLL_ID = 2;

// Raises "未实现功能被调用!".
[[noreturn]] void NotImplemented();
