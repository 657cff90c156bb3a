#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "cluster/ClusterRun.h"

int main(int argumentCount, char** arguments)
{
    // What the tool cannot get (memory above all) ends it with a message and
    // status 1, never with an abort.
    try {
        return ClusterMain(argumentCount, arguments);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "brindlemox-cluster: out of memory\n");
    } catch (const std::exception& failure) {
        fprintf(stderr, "brindlemox-cluster: %s\n", failure.what());
    }
    return 1;
}
