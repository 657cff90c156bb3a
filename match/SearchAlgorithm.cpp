/*
 * Holds the one shared search choice, Horspool until something overwrites it.
 */
#include "match/SearchAlgorithm.h"

SearchAlgorithmId SearchAlgorithm = SearchAlgorithmId::HorspoolBoyerMoore;
