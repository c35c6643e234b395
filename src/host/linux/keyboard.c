#include "keyboard.h"

#include <string.h>

static uint8_t keyStates[256];

int16_t KestruneKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  /* A down key reports 0xFF80 as the system does: bit 15 set (the value is the
     sign-extended byte 0x80); the toggle bit 0 is never set here. */
  return (keyStates[virtualKey] & 0x80) ? (int16_t)0xFF80 : 0;
}

void KestruneSetKeyboardState(const uint8_t* states) { memcpy(keyStates, states, sizeof keyStates); }
