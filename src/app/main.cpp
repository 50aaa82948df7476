/*
 * Hands the arguments to runApplication and returns its result as exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv) {
    return tarnwick::runApplication(argc, argv);
}
