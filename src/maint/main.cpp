#include <iostream>

#include "maint/maint.h"

int main() { return pewq::RunMaintenance(".", std::cerr); }
