// Entry point of malvedon: compares two BMP images and answers through the
// exit status.
#include "run/Program.h"

int main(int argc, char** argv) { return malvedon::RunProgram(argc, argv); }
