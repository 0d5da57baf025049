#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "morlo_driver/run.h"

int main(int argc, char** argv) {
    // A closed standard output must fail a write, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    return morlo::morlo_driver::Run(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}
