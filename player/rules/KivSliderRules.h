#ifndef KIV_SLIDER_RULES_H
#define KIV_SLIDER_RULES_H

// The volume slider shows hundredths of the media control's volume (0.0 to
// 1.0). The nearest hundredth, not the one below: v / 100.0 read back as a
// double is often a hair under v (0.29 * 100 is 28.999...), and a slider that
// truncated it would jump from where the user left it at the next tick.
// Outside 0 to 1, or not a number, the value is held to the slider's range.
int KivVolumeSliderValue(double volume);

#endif
