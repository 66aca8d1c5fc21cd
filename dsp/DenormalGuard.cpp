/*
 * ORs the denormal bits into the saved control word, then restores it.
 */
#include "dsp/DenormalGuard.h"

#include "dsp/platform/VmPlatform.h"

DenormalGuard::DenormalGuard()
    : saved (VmGetFpControl())
{
    VmSetFpControl (saved | DENORMAL_GUARD_MASK);
}

DenormalGuard::~DenormalGuard()
{
    VmSetFpControl (saved);
}
