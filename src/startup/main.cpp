/*
 * Hands the process arguments to RunApplication and returns its exit code.
 */
#include "startup/application.h"

int main(int argc, char** argv) {
    return ferrodot::RunApplication(argc, argv);
}
