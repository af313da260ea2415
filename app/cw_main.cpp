/*
 * Runs RunCw on the arguments and standard streams and returns its exit code.
 */
#include <cstdio>

#include "cw_command.h"

int main(int argc, char** argv) {
    return vantrel::cw::RunCw(argc, argv, stdin, stdout, stderr);
}
