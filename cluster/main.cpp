/*
 * Passes the arguments to ClusterMain, whose result becomes the exit status.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "cluster/ClusterRun.h"

int main(int argumentCount, char** arguments)
{
    return ClusterMain(argumentCount, arguments);
}
