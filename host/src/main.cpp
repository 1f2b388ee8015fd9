/*
 * Hands control to host::run and returns its result as exit status.
 */
#include "startup.hpp"

int main() { return host::run(); }
