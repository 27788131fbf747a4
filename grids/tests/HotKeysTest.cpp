/*
 * Checks a table that maps key strokes to command ids. Register parses a stroke's text and files
 * it under an id; ParseHotKey takes a key code and a shift state and gives back that id, or -1
 * when nothing matches. A stroke belongs to one command at a time, while a command may hold
 * several strokes and disappears with its last one. The fixture gives each test a fresh table.
 */
#include <gtest/gtest.h>

#include "grids/uvqHotKeys.h"

namespace {

using SS = TShiftStateItem;
const TShiftState kCtrlAlt{SS::ssCtrl, SS::ssAlt};

class HotKeysTest : public testing::Test {
 protected:
  TOwned<TvqHotKeys> keys = MakeOwned<TvqHotKeys>();
};

TEST_F(HotKeysTest, StrokeMatchesItsExactShiftStateOnly) {
  keys->Register(1, "ctrl + alt + G");
  // 71 is the character code of 'G'.
  EXPECT_EQ(keys->ParseHotKey(71, kCtrlAlt), 1);
  EXPECT_EQ(keys->ParseHotKey(71, TShiftState{SS::ssCtrl}), -1);
  EXPECT_EQ(keys->ParseHotKey(71, TShiftState{SS::ssCtrl, SS::ssAlt, SS::ssShift}), -1);
  EXPECT_EQ(keys->ParseHotKey(72, kCtrlAlt), -1);
}

TEST_F(HotKeysTest, SpellingsOfOneStrokeAreTheSameStroke) {
  for (const char* text : {"ctrl + alt + G", "Ctrl+Alt+g", "alt+ctrl+G", "  ALT +  ctrl+ \"g\""}) {
    SCOPED_TRACE(text);
    // Without clearing, the stroke from an earlier spelling would still answer the lookup.
    keys->Clear();
    keys->Register(5, text);
    EXPECT_EQ(keys->ParseHotKey(71, kCtrlAlt), 5);
  }
}

TEST_F(HotKeysTest, RegisteringAStrokeAgainMovesItAndDropsTheEmptiedCommand) {
  keys->Register(1, "ctrl + alt + G");
  keys->Register(2, "alt+ctrl+g");
  EXPECT_EQ(keys->ParseHotKey(71, kCtrlAlt), 2);
  ASSERT_EQ(keys->Count(), 1);
  EXPECT_EQ(keys->Items(0)->KeyId(), 2);
  // The text kept is the one from the second call.
  EXPECT_EQ(keys->Items(0)->Items(0)->KeyStr(), "alt+ctrl+g");
}

TEST_F(HotKeysTest, UnparsableTextsChangeNothing) {
  keys->Register(1, "ctrl + alt + G");
  // Modifiers alone, two-letter or named keys, empty text and two keys are all refused, and id 3
  // gains no empty command.
  for (const char* text : {"ctrl+alt", "ctrl+xy", "ctrl+F5", "ctrl", "", "ctrl+a+b"}) {
    SCOPED_TRACE(text);
    keys->Register(3, text);
    EXPECT_EQ(keys->Count(), 1);
    EXPECT_EQ(keys->ParseHotKey(71, kCtrlAlt), 1);
  }
}

TEST_F(HotKeysTest, OneCommandKeepsSeveralStrokes) {
  keys->Register(4, "ctrl+D");
  keys->Register(4, "shift+ctrl+X");
  ASSERT_EQ(keys->Count(), 1);
  EXPECT_EQ(keys->Items(0)->Count(), 2);
  EXPECT_EQ(keys->ParseHotKey('D', TShiftState{SS::ssCtrl}), 4);
  EXPECT_EQ(keys->ParseHotKey('X', TShiftState{SS::ssCtrl, SS::ssShift}), 4);
  // Moving one of them away keeps the command with the other.
  keys->Register(6, "ctrl+d");
  EXPECT_EQ(keys->ParseHotKey('D', TShiftState{SS::ssCtrl}), 6);
  EXPECT_EQ(keys->ParseHotKey('X', TShiftState{SS::ssCtrl, SS::ssShift}), 4);
}

}  // namespace
