#pragma once

// The exact search that nested patterns use, chosen by the command line's -SA
// option; the run's SearchPlan keeps it, and each nested pattern is prepared
// with it (PreparedPattern::algorithm).
enum class SearchAlgorithmId : int {
    HorspoolBoyerMoore = 0,  // the default
    BruteForce = 1,  // -SA1
    QuickBoyerMoore = 2,  // -SA2
    SmithBoyerMoore = 3,  // -SA3
    KarpRabinVont = 4,  // -SA4
};
