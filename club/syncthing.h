#pragma once
// Syncthing, driven through its own command line: the replication engine that keeps the club
// folder identical on every laptop. Nothing here speaks its protocol; every setting goes
// through `syncthing cli`, which finds the running instance and its key in its own home.
#include <optional>
#include <string>
#include <vector>

namespace vt {

struct CommandResult {
    int status = -1;  // the exit status; -1 when it could not be started or timed out
    std::string out;  // standard output
    std::string err;  // standard error
};

class Syncthing {
  public:
    // `home`: Syncthing's configuration folder; empty for the user's own default.
    explicit Syncthing(std::string home);

    // Runs `syncthing ARGS...` (no shell), for at most `timeout_s` seconds.
    CommandResult run(const std::vector<std::string>& args, double timeout_s = 30) const;
    // `syncthing cli ARGS...` with the home given.
    CommandResult cli(const std::vector<std::string>& args) const;

    bool installed() const;
    bool running() const;
    // Starts it in the background for this user, detached from this terminal, and waits until
    // it answers (up to `wait_s`). The error text when it cannot.
    std::optional<std::string> start(double wait_s = 40) const;
    std::string device_id() const;
    // Device id -> connected now.
    std::vector<std::pair<std::string, bool>> connections() const;

    const std::string& home() const { return home_; }

  private:
    std::vector<std::string> home_args() const;
    std::string home_;
};

// The value of `"key": "..."` or `"key": value` after `from` in a JSON text; empty when none.
std::string json_value(const std::string& json, const std::string& key, size_t from = 0);

}  // namespace vt
