// The player's compiled-in images: the window icon and the transport button faces.
#ifndef VEMO_RESOURCES_KIVIMAGES_H
#define VEMO_RESOURCES_KIVIMAGES_H

// Declares the XPM images as arrays of constant strings, with a label, hover and selected face for
// each transport button. A const array is local to its source file in C++ unless declared extern,
// so the defining source must see these declarations or repeat the keyword.
extern const char *const IconXpm[];
extern const char *const PreviousLabelXpm[];
extern const char *const PreviousHoverXpm[];
extern const char *const PreviousSelectedXpm[];
extern const char *const PlayLabelXpm[];
extern const char *const PlayHoverXpm[];
extern const char *const PlaySelectedXpm[];
extern const char *const StopLabelXpm[];
extern const char *const StopHoverXpm[];
extern const char *const StopSelectedXpm[];
extern const char *const NextLabelXpm[];
extern const char *const NextHoverXpm[];
extern const char *const NextSelectedXpm[];
extern const char *const PauseLabelXpm[];
extern const char *const PauseHoverXpm[];
extern const char *const PauseSelectedXpm[];

#endif
