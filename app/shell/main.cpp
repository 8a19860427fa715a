/*
 * Process entry: shellMain does the work and its result becomes the exit status.
 */
#include "app/shell/ShellMain.h"

int main(int argc, char** argv)
{
    return shellMain(argc, argv, /*endThreads=*/true);
}
