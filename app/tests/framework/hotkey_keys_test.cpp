/*
 * Checks how a hotkey is turned into what X understands: a key symbol, a modifier mask and the set
 * of masks to grab. The grab masks and hotkey_state belong together: the first add the lock bits
 * so that a press is seen with the locks on, the second takes them off an event's state again to
 * compare it with the hotkey's own mask.
 */
#include "framework/hotkey_keys.h"

#include <gtest/gtest.h>
// After the test framework: X.h defines None.
#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>

namespace tavimor {
namespace {

// Letters map to the lower-case symbol, even though the code has a capital. Codes must match whole
// and in exact case, so "KeySS", "Key1" and "keys" give no symbol.
TEST(HotkeyKeys, KeyCodesMapToKeySymbols) {
  const struct {
    const char* code;
    std::optional<uint32_t> keysym;
  } cases[] = {
      {"KeyS", XK_s},          {"KeyA", XK_a},     {"KeyZ", XK_z},       {"Digit0", XK_0},
      {"Digit9", XK_9},        {"Backquote", XK_grave}, {"PrintScreen", XK_Print},
      {"", std::nullopt},      {"S", std::nullopt},     {"keys", std::nullopt}, {"Keys", std::nullopt},
      {"KeySS", std::nullopt}, {"Key1", std::nullopt},  {"Digit", std::nullopt}, {"DigitA", std::nullopt},
      {"backquote", std::nullopt}, {"Print", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(keysym_for_code(c.code), c.keysym) << c.code;
}

TEST(HotkeyKeys, NamesListModifiersThenKey) {
  const struct {
    Hotkey hotkey;
    const char* name;
    uint32_t mask;
  } cases[] = {
      {{false, true, true, "KeyS"}, "control+shift+KeyS", ControlMask | ShiftMask},
      {{true, false, true, "KeyS"}, "alt+shift+KeyS", Mod1Mask | ShiftMask},
      {{true, true, false, "Backquote"}, "alt+control+Backquote", Mod1Mask | ControlMask},
      {{false, false, false, "PrintScreen"}, "PrintScreen", 0},
      {{true, false, false, "PrintScreen"}, "alt+PrintScreen", Mod1Mask},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hotkey_name(c.hotkey), c.name);
    EXPECT_EQ(modifier_mask(c.hotkey), c.mask) << c.name;
  }
}

// X matches a grab against the exact modifier state, so a grab of the base mask alone would miss
// presses with a lock on. Two locks give 2 x 2 = 4 masks, sorted here because their order doesn't
// matter.
TEST(HotkeyKeys, GrabsCoverCapsLockAndNumLock) {
  const uint32_t base = ControlMask | ShiftMask;
  auto masks = grab_masks(base, Mod2Mask);
  std::sort(masks.begin(), masks.end());
  std::vector<uint32_t> want{base, base | LockMask, base | Mod2Mask, base | LockMask | Mod2Mask};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(masks, want);

  // A keyboard without NumLock needs no NumLock variants.
  EXPECT_EQ(grab_masks(base, 0), (std::vector<uint32_t>{base, base | LockMask}));
}

TEST(HotkeyKeys, EventStateIgnoresLocksButNotOtherModifiers) {
  const uint32_t base = ControlMask | ShiftMask;
  EXPECT_EQ(hotkey_state(base | LockMask | Mod2Mask, Mod2Mask), base);
  // Mouse button bits share the state field with the modifiers and must be dropped too.
  EXPECT_EQ(hotkey_state(base | Button1Mask, Mod2Mask), base);
  // Super held as well is another combination.
  EXPECT_NE(hotkey_state(base | Mod4Mask, Mod2Mask), base);
}

}  // namespace
}  // namespace tavimor
