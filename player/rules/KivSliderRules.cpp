/*
 * Clamps and rounds a volume to a slider position.
 */
#include "player/rules/KivSliderRules.h"

#include <cmath>

int KivVolumeSliderValue(double volume)
{
    // Negated so that NaN, which fails the comparison, gives 0.
    if ( !(volume > 0.0) )
        return 0;
    if ( volume >= 1.0 )
        return 100;
    return static_cast<int>(std::lround(volume * 100.0));
}
