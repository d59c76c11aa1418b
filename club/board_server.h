// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `vt-club board`: the club's figures served read-only over HTTP to phones and a big screen on
// the field's network.
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vt {

class BoardServer {
  public:
    // The figures are read again when a client asks and they are older than `refresh`.
    explicit BoardServer(const std::string& folder,
                         std::chrono::milliseconds refresh = std::chrono::milliseconds(250));
    ~BoardServer();
    BoardServer(const BoardServer&) = delete;
    BoardServer& operator=(const BoardServer&) = delete;

    // Binds to `host`:`port` (port 0: any free one) and gives the port; throws with the reason
    // when it cannot.
    int bind(const std::string& host, int port);
    // Serves until stop(), from any thread.
    void run();
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What `vt-club board --help` prints.
std::string board_help();

// vt-club board DIR [--listen ADDRESS:PORT]; args after "board".
int run_board(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vt
