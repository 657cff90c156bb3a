#pragma once

// The command line of brindlemox-cluster: split, run and merge. Returns the
// exit status: for run and merge the one a run on one machine would give,
// otherwise 0, 1 on a failure and 2 on a bad command line.
int ClusterMain(int argumentCount, char** arguments);
