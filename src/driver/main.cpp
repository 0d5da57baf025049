#include <csignal>
#include <string>
#include <vector>

#include "driver/run.h"

int main(int argc, char** argv) {
    // A closed standard output must fail a write, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    return morlo::driver::Run(std::vector<std::string>(argv, argv + argc));
}
