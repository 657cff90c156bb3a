#pragma once

// The exact search that nested patterns use, chosen once by the command line's
// -SA option before the run starts.
enum class SearchAlgorithmId : int {
    HorspoolBoyerMoore = 0,  // the default
    BruteForce = 1,  // -SA1
    QuickBoyerMoore = 2,  // -SA2
    SmithBoyerMoore = 3,  // -SA3
    KarpRabinVont = 4,  // -SA4
};

// Written by DispatchCommand's option scan; read by PreparePattern, which
// the line scanners call for each nested pattern, and by FindExact.
extern SearchAlgorithmId SearchAlgorithm;
