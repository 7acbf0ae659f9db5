#pragma once

#include <cstdint>

/// ITU-T G.711 mu-law, the codec of the PCMU, PCMX and PCMY payloads. Pure functions, any thread.

/// Encodes one 16-bit linear sample (the reference algorithm: 14-bit magnitude, bias 33, clip 8159).
uint8_t LinearToUlaw(int16_t sample);

/// Decodes count mu-law bytes into count samples. capacity holds the room of samples in bytes: when
/// 2 x count exceeds it nothing is decoded and 0 is returned; otherwise it is set to 2 x count, which is
/// also the result. Null pointers or a negative count decode nothing and return 0.
int UlawToLinear(int* capacity, const uint8_t* ulaw, int count, int16_t* samples);
