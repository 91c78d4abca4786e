#pragma once
// Pointer motion reported once per frame instead of once per mouse report.
struct _XDisplay;

// Adds PointerMotionHintMask to what the toolkit's connection selects on the
// window: the server then sends one motion event and no more until the
// client asks where the pointer is, which the frame does once anyway. A
// gaming mouse reporting at 1 kHz then wakes the loop once per frame, not a
// thousand times a second.
void coalesce_pointer_motion(_XDisplay* display, unsigned long window);
