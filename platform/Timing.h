// Time and diagnostics.
#pragma once

// Seconds since an arbitrary start; monotonic, never goes back.
double Timer(void);
// Sleeps the calling thread.
void Delay(double seconds);
// Debug trace to stderr, printf-style. Silent unless TVX_DEBUG is set in the
// environment (or PLATFORM_SetDebugOutput(1) was called).
void DebugPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void PLATFORM_SetDebugOutput(int enabled);
// Kept for callers that switch off library-error breaks around file and
// serial calls; returns the previous setting and changes nothing else.
int SetBreakOnLibraryErrors(int newState);
