/* Stand-in for the system keyboard state on Linux: the test host sets it, the
   plugin reads it, both through this small shared library. */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Like GetKeyState: bit 15 set while the key is down. */
int16_t KestruneKeyState(int virtualKey);
/* Like SetKeyboardState: 256 bytes, bit 7 of a byte means down. */
void KestruneSetKeyboardState(const uint8_t* states);

#ifdef __cplusplus
}
#endif
