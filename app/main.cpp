// The program's entry, built once per configuration: the build gives the switches.
#include "ProgramBlock.h"

#ifndef TALLOWIN_SINGLE_PROJECT
#define TALLOWIN_SINGLE_PROJECT 1
#endif
#ifndef TALLOWIN_PRIVATE_BUILD
#define TALLOWIN_PRIVATE_BUILD 0
#endif

int main(int argc, char** argv)
{
    return ProgramBlock::Run(argc, argv, {TALLOWIN_SINGLE_PROJECT != 0, TALLOWIN_PRIVATE_BUILD != 0});
}
