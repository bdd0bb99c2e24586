#include "driver/startup.h"

int main(int argc, char** argv) { return vinta::run_program(argc, argv); }
