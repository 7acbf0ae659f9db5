#pragma once

/// The mean absolute value of the 16-bit little-endian samples in byteCount bytes (byteCount / 2 whole
/// samples, integer division); 0 when byteCount is 0 or less. Any thread; samples need no alignment.
int MeanLevel(int byteCount, const void* samples);
