#include "app/program.h"

int main(int argc, char *argv[])
{
    return kestrel::app::runProgram(argc, argv);
}
