/*
 * Hands the command line to APPMAIN_Run and returns its result as the exit status.
 */
#include "core/AppMain.h"

int main(int argc, char *argv[])
{
    return APPMAIN_Run(argc, argv);
}
