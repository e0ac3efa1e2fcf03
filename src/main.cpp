/*
 * Prints a single notice to standard output and reports success.
 */
#include <cstdio>

int main() {
    std::puts("Ferrodot SE: the main window is not built yet.");
    return 0;
}
