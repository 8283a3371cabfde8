#pragma once

#include <string>

namespace tarvilon::bench {

// How a benchmark runs: measured in full, or, with --smoke, once on a small amount of work to
// show that it still runs. A smoke run checks what holds however loaded the machine is (the
// run ends, the logs agree, the exit codes) and prints its time and memory figures without
// judging them against their targets.
class BenchMode {
  public:
    // Takes "--smoke" out of the arguments, wherever it stands, so that the benchmark's own
    // parsing sees only the rest.
    BenchMode(int& argc, char** argv);

    bool smoke() const { return _smoke; }

    // The full run's amount of work, or the smoke run's.
    template <typename T>
    T size(T full, T smoke) const {
        return _smoke ? smoke : full;
    }

    // Whether a target on time or memory lets the run pass: always in a smoke run.
    bool passes(bool met) const { return _smoke || met; }

    // What to print after such a target: "met", "MISSED", or that a smoke run does not judge.
    std::string verdict(bool met) const;

  private:
    bool _smoke = false;
};

}  // namespace tarvilon::bench
