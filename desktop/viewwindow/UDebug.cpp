/*
 * Reads the "-DEBUG" switch; any value but "ON" counts as off.
 */
#include "viewwindow/UDebug.h"

#include "URWUtils.h"

bool TDebug::IsDebug()
{
    return TRWUtils::SwitchValue("-DEBUG", "OFF") == "ON";
}
