// The program's entry.
#include "ProgramBlock.h"

int main(int argc, char** argv)
{
    return ProgramBlock::Run(argc, argv);
}
