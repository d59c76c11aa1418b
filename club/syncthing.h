// SPDX-License-Identifier: GPL-3.0-or-later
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
    // Asks it to end (its own shutdown) and waits up to `wait_s` until it has let go of its
    // database, so that it can be started again at once; false when none answered.
    bool stop(double wait_s = 20) const;
    // Whether an instance holds this home's database (one runs, or is still ending).
    bool database_held() const;
    std::string device_id() const;
    // Where it listens for other laptops: the host ("0.0.0.0" for every address of this
    // laptop) and the port (22000 unless set otherwise); port 0 when unknown.
    struct Listening {
        std::string host;
        int port = 0;
    };
    Listening listening() const;

    struct Link {
        std::string device;
        bool connected = false;
        long long in_bytes = 0;  // all it received from that device on this connection
    };
    std::vector<Link> connections() const;

    // The folder that holds its keys, settings and database: the home given, else its own
    // default. Its log is kept there, in syncthing.log.
    std::string folder() const;
    std::string log_file() const { return folder() + "/syncthing.log"; }

    // Whether this laptop holds the folder `folder_id` as at least one other device has it:
    // that device's index has arrived and nothing of the folder is still to be fetched.
    // Syncthing tells completion per device; nothing is claimed before it says so.
    struct Arrival {
        bool shared_with_others = false;  // the folder is shared with another device
        bool arrived = false;
        std::string from;  // the device it arrived from
    };
    Arrival folder_arrival(const std::string& folder_id) const;

    // A GET of its REST interface on this machine; nothing when it does not answer with 200.
    std::optional<std::string> rest_get(const std::string& path) const;

    const std::string& home() const { return home_; }

  private:
    std::vector<std::string> home_args() const;
    std::string home_;
    mutable std::string folder_;  // found once
};

// The value of `"key": "..."` or `"key": value` after `from` in a JSON text; empty when none.
std::string json_value(const std::string& json, const std::string& key, size_t from = 0);

}  // namespace vt
