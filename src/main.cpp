/*
 * Hands control to `run` and exits with the code it returns.
 */
#include "lib/run.hpp"

int main() { return tolvi::lib::run(); }
