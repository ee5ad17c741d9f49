/*
 * Hands the arguments and standard streams to RunEdit, whose result becomes the exit code.
 */
#include <iostream>

#include "edit/cli.h"

int main(int argc, char** argv) { return pewq::edit::RunEdit(argc, argv, std::cout, std::cerr); }
