/*
 * Runs RunDecode on the arguments and standard streams and returns its exit code.
 */
#include <cstdio>

#include "decode_command.h"

int main(int argc, char** argv) {
    return vantrel::RunDecode(argc, argv, stdin, stdout, stderr);
}
