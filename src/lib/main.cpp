#include "lib/run.h"

int main() { knb::run(); }
